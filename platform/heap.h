// The platform heap: every allocation of the system, kept within a fixed budget.
#pragma once
// Exported from libpoly.so: the library builds with hidden visibility.
#pragma GCC visibility push(default)

#include <cstddef>
#include <cstdint>
#include <cstring>

// The budget a program starts with. A program that needs another figure
// sets it with heapSetBudget before its first allocation.
inline constexpr std::size_t heapBudget = std::size_t{4} << 20;

// Each block costs its size plus this bookkeeping against the budget.
inline constexpr std::size_t heapOverhead = 16;

// As the C library's functions: null past the budget (or when the C library
// fails), heapRealloc keeps the old block then. heapZalloc zero-fills. A
// size no budget can hold (near SIZE_MAX) is refused the same way, and
// counts as a refused allocation (heapStats).
void* heapAlloc(std::size_t size);
void* heapZalloc(std::size_t size);
void* heapRealloc(void* block, std::size_t size);
void heapFree(void* block);

// How often the block at this address has been handed out, mod 2^16: each
// allocation that reuses the address answers another count, so that the
// instance core tells a record from an earlier one at the same place. (Only
// the 2^16th reuse of one address repeats a count; a 32-bit system counts
// nothing and answers 0.) Sizes of 2^48 bytes and more, which the count
// would spoil, are refused like those near SIZE_MAX.
// (In line: every instance creation asks. The count lies in the top 16 bits
// of the first word of the block's header, the heapOverhead bytes before it.)
inline std::uint16_t heapUses(const void* block) {
  if constexpr (sizeof(std::size_t) == 8) {
    std::size_t word;
    std::memcpy(&word, static_cast<const char*>(block) - heapOverhead, sizeof word);
    return static_cast<std::uint16_t>(word >> 48);
  } else {
    return 0;
  }
}

// Bytes still available for allocation, and bytes in use.
std::size_t heapAvail();
std::size_t heapInUse();

// What the heap has seen since start: the budget, bytes in use and free now,
// the lowest free figure after any allocation, allocations granted and
// allocations refused (past the budget, too large for any budget, injected,
// or failed in the C library).
struct heapStatsType {
  std::size_t budget;
  std::size_t inUse;
  std::size_t avail;
  std::size_t lowestAvail;
  unsigned long allocs;
  unsigned long refused;
};
heapStatsType heapStats();

// A different budget: for a program, before its first allocation; for tests at any point
// (heapBudget again with heapSetBudget(heapBudget)).
void heapSetBudget(std::size_t budget);

// For tests: allocations made so far (heapAlloc, heapZalloc and each
// heapRealloc that needs a new block count one each), and injected failure:
// the k-th allocation from now on (k >= 1) answers null as if the budget were
// spent, either that one only or that one and every later one. heapFailAt(0)
// turns injection off.
enum class heapFailMode { once, fromThenOn };
unsigned long heapAllocCount();
void heapFailAt(unsigned long k, heapFailMode mode);

// For tests: with false every allocation and release takes the heap's general
// path, as it always does under AddressSanitizer and memcheck; with true the
// fast paths for pooled blocks open again (where blocks are not watched so).
// The figures and the blocks handed out are the same either way.
void heapFastPaths(bool open);

#pragma GCC visibility pop
