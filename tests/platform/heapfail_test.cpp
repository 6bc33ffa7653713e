// Refusals of the platform heap: sizes no budget holds, and injected failure (the count, once, and
// from the k-th on).
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/heap.h"
#include "tests/support/child.h"

namespace {

// Which of n allocations succeed, as a string of '+' and '-'.
std::string outcomes(int n) {
  std::string r;
  for (int i = 0; i < n; ++i) {
    void* p = heapAlloc(24);
    r += p ? '+' : '-';
    heapFree(p);
  }
  return r;
}

TEST(HeapFail, CountsEveryKindOfAllocation) {
  EXPECT_CHILD_PASSED(runChild([] {
    unsigned long c = heapAllocCount();
    void* a = heapAlloc(10);
    void* z = heapZalloc(10);
    void* r = heapRealloc(a, 200);     // a new block: counts
    void* same = heapRealloc(r, 199);  // same size class: no new block
    CHILD_CHECK(same == r);
    CHILD_CHECK(heapAllocCount() == c + 3);
    heapFree(same);
    heapFree(z);
  }));
}

TEST(HeapFail, OnceFailsOnlyTheKthAllocation) {
  EXPECT_CHILD_PASSED(runChild([] {
    heapFailAt(3, heapFailMode::once);
    CHILD_CHECK(outcomes(6) == "++-+++");
  }));
}

TEST(HeapFail, FromThenOnFailsEveryLaterAllocation) {
  EXPECT_CHILD_PASSED(runChild([] {
    heapFailAt(2, heapFailMode::fromThenOn);
    CHILD_CHECK(outcomes(5) == "+----");
    heapFailAt(0, heapFailMode::once);
    CHILD_CHECK(outcomes(2) == "++");
  }));
}

TEST(HeapFail, AFailedReallocationKeepsTheOldBlock) {
  EXPECT_CHILD_PASSED(runChild([] {
    auto* block = static_cast<char*>(heapAlloc(100));
    block[0] = 'k';
    block[99] = 'e';
    std::size_t inUse = heapInUse();
    heapFailAt(1, heapFailMode::once);
    CHILD_CHECK(heapRealloc(block, 500) == nullptr);
    CHILD_CHECK(heapInUse() == inUse);
    CHILD_CHECK(block[0] == 'k' && block[99] == 'e');
    heapFree(block);
  }));
}

// Sizes whose cost would wrap round past SIZE_MAX are refused by every
// entry; they count as refused allocations and take nothing from the budget.
TEST(HeapRefusal, SizesNoBudgetHoldsAnswerNull) {
  EXPECT_CHILD_PASSED(runChild([] {
    auto* block = static_cast<char*>(heapAlloc(40));
    block[0] = 'k';
    std::size_t inUse = heapInUse();
    for (std::size_t size : {std::size_t{SIZE_MAX}, SIZE_MAX - 1, SIZE_MAX - 8, SIZE_MAX - 15,
                             SIZE_MAX - heapOverhead, SIZE_MAX / 2 + 1}) {
      unsigned long count = heapAllocCount();
      unsigned long refused = heapStats().refused;
      CHILD_CHECK(heapAlloc(size) == nullptr);
      CHILD_CHECK(heapZalloc(size) == nullptr);
      CHILD_CHECK(heapRealloc(block, size) == nullptr);
      CHILD_CHECK(heapAllocCount() == count + 3);
      CHILD_CHECK(heapStats().refused == refused + 3);
      CHILD_CHECK(heapInUse() == inUse);
      CHILD_CHECK(block[0] == 'k');
    }
    heapFree(block);
  }));
}

}  // namespace
