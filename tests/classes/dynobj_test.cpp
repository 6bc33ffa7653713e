// Dyn: block sizes, zero fill, refused sizes, and ReSz of free-standing blocks and Array parts.
#include <gtest/gtest.h>

#include <algorithm>

#include "classes/arryobj.h"
#include "classes/dynobj.h"
#include "classes/dynobj_internal.h"
#include "classes/lintobj.h"
#include "classes/string.h"
#include "platform/heap.h"
#include "tests/classes/classes.h"
#include "tests/support/collect.h"

namespace {

[[maybe_unused]] auto* const env = installClasses();

byte* bytes(object d) { return pPtr<byte>(poly::Acc(d)); }
std::intptr_t size(object d) { return pVal(poly::GetSz(d)); }

bool allZero(const byte* p, std::size_t n) {
  return std::all_of(p, p + n, [](byte b) { return b == 0; });
}

void fill(byte* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<byte>(i * 7 + 1);
}

bool filled(const byte* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] != static_cast<byte>(i * 7 + 1)) return false;
  return true;
}

TEST(Dyn, EachBlockHasItsOwnSizeAndStartsZero) {
  // Alternating sizes: the class record's size is set anew for every block.
  for (int n : {0, 17, 1, 4096, 16, 1000, 0, int{dynMaxSize}, 3}) {
    object d = poly::New(Dyn, static_cast<std::uint16_t>(n));
    ASSERT_NE(d, nullptr) << n;
    EXPECT_EQ(size(d), n);
    ASSERT_NE(bytes(d), nullptr);
    EXPECT_TRUE(allZero(bytes(d), n)) << n;
    fill(bytes(d), n);  // the whole block is the caller's
    EXPECT_TRUE(filled(bytes(d), n));
  }
}

TEST(Dyn, RefusesSizesWhoseRecordSizeWouldWrap) {
  std::size_t inUse = heapInUse();
  std::uint16_t ivSize = pClassRec(Dyn)->ivSize;
  for (int n : {dynMaxSize + 1, 65535}) {
    EXPECT_EQ(poly::New(Dyn, static_cast<std::uint16_t>(n)), nullptr) << n;
    EXPECT_EQ(curClass, nullptr);
    EXPECT_EQ(curInst, nullptr);
    EXPECT_EQ(curChild, nullptr);
  }
  EXPECT_EQ(pClassRec(Dyn)->ivSize, ivSize);
  EXPECT_EQ(heapInUse(), inUse);
}

TEST(Dyn, ReSzKeepsTheCommonBytesAndZeroFillsTheRest) {
  struct Case {
    std::uint16_t from, to;
  } cases[] = {{10, 4}, {4, 10}, {0, 5}, {5, 0}, {100, 100}, {1, dynMaxSize}};
  for (const Case& c : cases) {
    object d = poly::New(Dyn, c.from);
    fill(bytes(d), c.from);
    object r = poly::ReSz(d, c.to);
    ASSERT_NE(r, nullptr);
    EXPECT_NE(r, d) << "a free-standing block is replaced by a new one";
    EXPECT_EQ(pInstRec(d)->lastAcc, 0) << "the old block is killed: the collector's to release";
    EXPECT_EQ(size(r), c.to);
    std::size_t kept = std::min(c.from, c.to);
    EXPECT_TRUE(filled(bytes(r), kept)) << c.from << "->" << c.to;
    EXPECT_TRUE(allZero(bytes(r) + kept, c.to - kept)) << c.from << "->" << c.to;
  }
}

TEST(Dyn, ReSzRefusesATooLargeSizeAndKeepsTheBlock) {
  object d = poly::New(Dyn, 8);
  fill(bytes(d), 8);
  EXPECT_EQ(poly::ReSz(d, dynMaxSize + 1), nullptr);
  EXPECT_TRUE(pIsInstance(d));
  EXPECT_EQ(size(d), 8);
  EXPECT_TRUE(filled(bytes(d), 8));
}

TEST(Dyn, ReSzOfAnArraysPartPutsTheNewBlockInItsSlot) {
  object a = poly::New(Array, 4, 2);
  object old = getAinst(Dyn, a);
  fill(bytes(a), 8);
  EXPECT_EQ(poly::ReSz(old, 20), old);  // the receiver handle, no longer a block
  EXPECT_FALSE(pIsInstance(old));
  object part = pParts(a)[0];
  ASSERT_TRUE(pIsInstance(part));
  EXPECT_EQ(pInstRec(part)->child, a);
  EXPECT_EQ(pInstRec(part)->lastAcc, 32767);
  EXPECT_EQ(size(part), 20);
  EXPECT_EQ(poly::Acc(a), poly::Acc(part));
  EXPECT_TRUE(filled(bytes(a), 8));
  EXPECT_TRUE(allZero(bytes(a) + 8, 12));
}

// The receiver of ReSz is held while the replacement block is made: when
// that allocation fails and the receiver is all the registry has, the
// emergency collection must not release it under the running routine (which
// would then copy from and write into a released record).
TEST(Dyn, AResizedBlockOrArrayIsNeverReleasedUnderItsOwnReSz) {
  const StorageChange changes[] = {
      {"Array ReSz", [] { return poly::New(Array, 4, 2); }, [](object a) { poly::ReSz(a, 9); }},
      {"Dyn ReSz", [] { return poly::New(Dyn, 5); }, [](object d) { poly::ReSz(d, 50); }},
  };
  for (const StorageChange& c : changes) {
    ChildResult r = changeWithFailingAllocation(c);
    EXPECT_TRUE(aborted(r)) << c.name;
    EXPECT_EQ(r.err, "Memory Allocation Error Timeout") << c.name;
  }
}

// The class record keeps the size of the latest block made, by New itself
// or for a part, until the next one.
TEST(Dyn, TheClassRecordKeepsTheLatestBlocksSize) {
  poly::New(Dyn, 17);
  EXPECT_EQ(pClassRec(Dyn)->ivSize, 17 + sizeof(DynVars));
  poly::New(Array, 3, 2);
  EXPECT_EQ(pClassRec(Dyn)->ivSize, 6 + sizeof(DynVars));
}

// A block made on its own is the collector's; one made for an Array, or for
// the Array of a String, is a part: only the whole is in the registry, and
// releasing the whole gives back every record under it.
TEST(Dyn, OnlyFreeStandingBlocksAndTheirWholesAreRegistered) {
  EXPECT_CHILD_PASSED(runChild([] {
    poly::New(Dyn, 1);  // the registry's ring is made at the first entry
    collectUnused();
    std::size_t inUse = heapInUse();
    {
      // Held while they are counted: the collector's steps at each creation
      // may otherwise release the earlier ones.
      object d = poly::New(Dyn, 4);
      pHold keepD(d);
      CHILD_CHECK(numInst == 1 && pInstRec(d)->child == nullptr);
      object a = poly::New(Array, 3, 2);
      pHold keepA(a);
      CHILD_CHECK(numInst == 2);
      object s = poly::New(String, "ab");
      pHold keepS(s);
      CHILD_CHECK(numInst == 3);
      pHold keepN(poly::New(LInt, 1));
      CHILD_CHECK(numInst == 4);
      object sArray = getAinst(Array, s);
      struct Link {
        object whole, part;
      } links[] = {{a, getAinst(Dyn, a)}, {s, sArray}, {sArray, getAinst(Dyn, sArray)}};
      for (const Link& l : links) {
        CHILD_CHECK(l.part != l.whole && pInstRec(l.part)->child == l.whole);
        CHILD_CHECK(pInstRec(l.part)->lastAcc == 32766);  // never registered
      }
    }
    collectUnused();
    CHILD_CHECK(numInst == 0 && heapInUse() == inUse);
  }));
}

}  // namespace
