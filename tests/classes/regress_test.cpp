// Faults found by fuzzing and by failing allocations in the class modules, one case each.
#include <gtest/gtest.h>

#include <cstring>

#include "classes/arryobj.h"
#include "classes/dynobj.h"
#include "classes/stream.h"
#include "classes/string.h"
#include "core/collector_internal.h"
#include "core/polyini.h"
#include "platform/heap.h"
#include "tests/support/child.h"

namespace {

class AllClasses : public ::testing::Environment {
 public:
  void SetUp() override { polyInit(); }
};
const auto* const env = ::testing::AddGlobalTestEnvironment(new AllClasses);

// The byte count of Write and Read is size x n modulo 65536; the product of
// two 16-bit counts was formed in int, which overflows (UBSan reports it).
TEST(Regress, WriteAndReadCountTheFullProductModulo65536) {
  object a = poly::New(Array, 4, 1);
  makePerm(a);
  object w = poly::New(Stream, a, "w");
  char bytes[4] = {'x', 'y', 'z', 'w'};
  EXPECT_EQ(poly::Write(w, bytes, 65535, 65535), pNum(1));  // 65535^2 = 1 mod 65536
  object r = poly::New(Stream, a, "r");
  EXPECT_EQ(poly::SetPos(r, 0), pNum(1));
  char got[4] = {};
  EXPECT_EQ(poly::Read(r, got, 65535, 65535), pNum(1));
  EXPECT_EQ(got[0], 'x');
  poly::Kill(a);
}

// Releases everything nobody holds, so that a child starts with an empty
// registry whatever the tests before it left.
void collectAll() {
  for (int i = 0; i < 5; ++i) {
    ErrMem = 1;
    garbage();
  }
}

// The receiver of Set, Add and ReSz is held while the replacement storage is
// made: when that allocation fails and the receiver is all the registry has,
// the emergency collection must not release it under the running routine
// (which would then copy from and write into a released record).
struct HeldCase {
  const char* name;
  object (*make)();
  void (*change)(object);
};

const HeldCase heldCases[] = {
    {"String Set", [] { return poly::New(String, "abc"); },
     [](object s) { poly::Set(s, "a longer text"); }},
    {"String Add", [] { return poly::New(String, "abc"); }, [](object s) { poly::Add(s, "def"); }},
    {"Array ReSz", [] { return poly::New(Array, 4, 2); }, [](object a) { poly::ReSz(a, 9); }},
    {"Dyn ReSz", [] { return poly::New(Dyn, 5); }, [](object d) { poly::ReSz(d, 50); }},
};

TEST(Regress, AHeldReceiverIsNeverReleasedUnderItsOwnChange) {
  for (const HeldCase& c : heldCases) {
    ChildResult r = runChild([&c] {
      collectAll();
      object x = c.make();
      heapFailAt(1, heapFailMode::once);
      c.change(x);
    });
    EXPECT_TRUE(aborted(r)) << c.name;
    EXPECT_EQ(r.err, "Memory Allocation Error Timeout") << c.name;
  }
}

// With something else to release, the change goes on and the receiver is
// whole afterwards.
TEST(Regress, AChangeWhoseAllocationFailsGoesOnOnceGarbageIsFreed) {
  EXPECT_CHILD_PASSED(runChild([] {
    collectAll();
    poly::New(Dyn, 100);  // garbage, older than the string
    object s = poly::New(String, "abc");
    heapFailAt(1, heapFailMode::once);
    poly::Add(s, "def");
    CHILD_CHECK(std::strcmp(pPtr<char>(poly::Acc(s)), "abcdef") == 0);
    CHILD_CHECK(numInst == 2);  // the string and its new storage's entry
  }));
}

}  // namespace
