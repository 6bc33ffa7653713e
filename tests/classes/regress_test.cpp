// Faults found by fuzzing and by failing allocations in the class modules, one case each.
#include <gtest/gtest.h>

#include <cstring>

#include "classes/arryobj.h"
#include "classes/stream.h"
#include "core/polyini.h"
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

}  // namespace
