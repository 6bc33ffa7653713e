// The platform heap: size-class pools carved from slabs of the C library's memory, behind a byte
// budget.
#include "platform/heap.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/debugparts.h"

// A pooled block's bytes (past the first few, see keptReadable) are out of
// bounds while it waits in its pool, for AddressSanitizer or, when the
// program runs under memcheck, for memcheck; a taken block reads as fresh
// from malloc (undefined until written). Only the general path below does
// this: the fast paths stay closed wherever blocks are watched so.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define POLY_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define POLY_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#elif __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define POLY_MEMCHECK 1
#define POLY_POISON(p, n) (ownBlocks ? (void)VALGRIND_MAKE_MEM_NOACCESS(p, n) : (void)0)
#define POLY_UNPOISON(p, n) (ownBlocks ? (void)VALGRIND_MAKE_MEM_UNDEFINED(p, n) : (void)0)
#else
#define POLY_POISON(p, n) ((void)(p), (void)(n))
#define POLY_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

// Every block starts with a header that remembers its size and its use
// count and, while the block waits in a pool, the next free block of its
// class. Keeping the link in the header leaves a released block's first
// bytes as they were, so an instance check on a released handle reads its
// spoiled verify word from memory the heap still owns.
struct alignas(std::max_align_t) Header {
  std::size_t word;  // the size (the size class's for pooled blocks), uses on top
  Header* next;      // next free block of the class, while free
};
static_assert(sizeof(Header) == heapOverhead);

// On a 64-bit system the top 16 bits of the size word count the times the
// block was handed out (mod 2^16); sizes need the other 48 bits at most. A
// 32-bit system keeps no count: its sizes need the whole word.
constexpr bool keepsUses = sizeof(std::size_t) == 8;
constexpr int usesShift = keepsUses ? 48 : 0;
constexpr std::size_t sizeMask = keepsUses ? (std::size_t{1} << usesShift) - 1 : SIZE_MAX;

std::size_t sizeOf(const Header* h) { return h->word & sizeMask; }
void stamp(Header* h, std::size_t size, std::uint16_t uses) {
  if constexpr (keepsUses)
    h->word = size | std::size_t{uses} << usesShift;
  else
    h->word = size;
}
// One more use of a pooled block: its size stays, and the count, at the
// top of the word, wraps round by itself.
void countUse(Header* h) {
  if constexpr (keepsUses) h->word += std::size_t{1} << usesShift;
}
// heapUses (heap.h) reads the count from here.
static_assert(offsetof(Header, word) == 0 && (!keepsUses || usesShift == 48));

// A block fresh from the C library may lie where an earlier one was given
// back to it: its count starts from one that every such block advances, so
// that a fresh block at an old address does not take up the old count.
std::uint16_t freshUses = 0;

// Blocks up to this size are pooled in 16-byte classes; larger ones go
// straight back to the C library.
constexpr std::size_t granule = 16;
constexpr std::size_t pooledMax = 1024;
constexpr std::size_t numClasses = pooledMax / granule + 1;

// Bytes at the start of a free block that stay readable under
// AddressSanitizer: the instance header's lastAcc and verify words.
constexpr std::size_t keptReadable = 8;

std::size_t budget = heapBudget;
std::size_t inUse = 0;
Header* pools[numClasses];

// Failure injection: the count of allocations so far and the count at which
// injected failures start (none while it stays at the maximum).
unsigned long allocCount = 0;
unsigned long failFrom = ~0UL;
bool failOnce = false;

// For heapStats: refused allocations, and the lowest free figure an
// allocation left.
unsigned long refused = 0;
std::size_t lowestAvail = heapBudget;

// Whether each block is an allocation of its own, watched by AddressSanitizer
// or memcheck (see carve). Asked once, by the first allocation; until then
// the fast paths stay closed, so that nothing is pooled before the answer.
bool askedOwnBlocks = false;
bool ownBlocks = false;

// The fast paths (heapAlloc, heapZalloc, heapFree) handle a pooled block in
// one piece and leave the rest to the general path: an allocation while the
// count of allocations stays below fastBelow, a release of a block smaller
// than fastFreeBelow. Both are 0 (every call takes the general path) until
// the question above is answered, and for good where blocks are watched;
// otherwise fastBelow is failFrom, so that injection costs the fast path
// nothing, and fastFreeBelow takes every pooled size.
unsigned long fastBelow = 0;
std::size_t fastFreeBelow = 0;

// Tests close the fast paths to run the general path on the same cases.
bool fastAllowed = true;

void openFastPaths() {
  bool open = fastAllowed && !ownBlocks;
  fastBelow = open ? failFrom : 0;
  fastFreeBelow = open ? pooledMax + 1 : 0;
}

// Under valgrind only memcheck watches blocks: its client request for
// validity bits answers 1, every other tool (callgrind, which profiles the
// program as it runs outside) the default 0.
bool watchedBlocks() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(POLY_MEMCHECK)
  char probe = 0;
  char vbits = 0;
  return VALGRIND_GET_VBITS(&probe, &vbits, 1) == 1;
#else
  return false;
#endif
}

void askOwnBlocks() {
  ownBlocks = watchedBlocks();
  askedOwnBlocks = true;
  openFastPaths();
}

void* refuse() {
  ++refused;
  return nullptr;
}

// For the allocation just counted. A failure injected once is spent with its
// allocation: the later ones go their usual way, on the fast path again.
bool injectedFailure() {
  if (allocCount < failFrom) [[likely]]
    return false;
  if (failOnce) {
    failFrom = ~0UL;
    openFastPaths();
  }
  return true;
}

Header* headerOf(void* block) { return static_cast<Header*>(block) - 1; }

std::size_t rounded(std::size_t size) {
  return size <= pooledMax ? (size + granule - 1) / granule * granule : size;
}
std::size_t cost(std::size_t size) { return size + sizeof(Header); }
bool fits(std::size_t extra) { return extra <= budget && inUse <= budget - extra; }
void noteLowest() {
  if (heapAvail() < lowestAvail) lowestAvail = heapAvail();
}

// No budget holds a block this large; refusing such sizes before anything is
// computed from them keeps the cost from wrapping round to a small figure,
// and a size from running into the use count.
constexpr std::size_t largestSize = std::min(SIZE_MAX - sizeof(Header), sizeMask);

// Pooled blocks are carved from slabs taken from the C library and never
// given back (as pooled blocks never were): small blocks of every class lie
// close together and carry no allocator bookkeeping besides their header,
// which keeps the collector's walk over instance headers on few cache lines.
// Under AddressSanitizer or valgrind each block stays an allocation of its
// own, so that its redzones still catch an overrun into the next block.
constexpr std::size_t slabSize = std::size_t{64} << 10;
char* slabNext = nullptr;
char* slabEnd = nullptr;

// Where each block is an allocation of its own, a leak checker must still
// see every block in use, and handles of instances carry bits above their
// record's address, which hide the record from it. So each such allocation
// starts with a link in one chain from a global: every block stays
// reachable, and a large one leaves the chain when it goes back.
struct alignas(std::max_align_t) OwnLink {
  OwnLink* prev;
  OwnLink* next;
};
OwnLink owned{&owned, &owned};

Header* ownAlloc(std::size_t bytes) {
  auto* l = static_cast<OwnLink*>(std::malloc(sizeof(OwnLink) + bytes));
  if (!l) return nullptr;
  *l = {&owned, owned.next};
  owned.next->prev = l;
  owned.next = l;
  return reinterpret_cast<Header*>(l + 1);
}

void ownFree(Header* h) {
  OwnLink* l = reinterpret_cast<OwnLink*>(h) - 1;
  l->prev->next = l->next;
  l->next->prev = l->prev;
  std::free(l);
}

// A large block, from the C library.
Header* bigAlloc(std::size_t size) {
  if (ownBlocks) return ownAlloc(cost(size));
  return static_cast<Header*>(std::malloc(cost(size)));
}

Header* carve(std::size_t size) {
  if (ownBlocks) return ownAlloc(cost(size));
  std::size_t need = cost(size);
  if (static_cast<std::size_t>(slabEnd - slabNext) < need) {
    auto* slab = static_cast<char*>(std::malloc(slabSize));
    if (!slab) return nullptr;
    slabNext = slab;
    slabEnd = slab + slabSize;
  }
  auto* h = reinterpret_cast<Header*>(slabNext);
  slabNext += need;
  return h;
}

Header* takePooled(std::size_t size) {
  Header*& pool = pools[size / granule];
  Header* h = pool;
  if (!h) return nullptr;
  POLY_UNPOISON(h + 1, size);
  pool = h->next;
  h->next = nullptr;
  return h;
}

void pool(Header* h) {
  std::size_t size = sizeOf(h);
  h->next = pools[size / granule];
  pools[size / granule] = h;
  if (size > keptReadable)
    POLY_POISON(reinterpret_cast<char*>(h + 1) + keptReadable, size - keptReadable);
}

// The general path of an allocation already counted: the first one, injected
// failures, refusals, an empty pool, large blocks, and every block where
// blocks are watched.
[[gnu::noinline, gnu::cold]] void* allocGeneral(std::size_t size, bool zero) {
  if (!askedOwnBlocks) askOwnBlocks();
  if (injectedFailure()) return refuse();
  if (size > largestSize) return refuse();
  std::size_t r = rounded(size);
  if (!fits(cost(r))) return refuse();
  Header* h = r <= pooledMax ? takePooled(r) : nullptr;
  if (h) {
    countUse(h);  // a pooled block keeps its class's size
  } else {
    h = r <= pooledMax ? carve(r) : bigAlloc(r);
    if (!h) return refuse();
    stamp(h, r, ++freshUses);
  }
  inUse += cost(r);
  noteLowest();
  if (zero) std::memset(h + 1, 0, size);
  return h + 1;
}

// A pooled block of a size from 1 to pooledMax, when its pool has one and the
// budget holds it: the same accounting as the general path, in one piece.
// Null where the general path must decide.
inline Header* takeFast(std::size_t size) {
  std::size_t r = (size + granule - 1) & ~(granule - 1);
  Header*& pool = pools[r / granule];
  Header* h = pool;
  std::size_t after = inUse + cost(r);  // no wrap: inUse counts blocks held
  if (!h || after > budget) [[unlikely]]
    return nullptr;
  pool = h->next;
  countUse(h);
  inUse = after;
  if (budget - after < lowestAvail) [[unlikely]]
    lowestAvail = budget - after;
  return h;
}

bool fastSize(std::size_t size) { return size - 1 < pooledMax; }  // 0 takes the general path

// Zeroes a pooled block's bytes, a multiple of 16 from 16 to pooledMax, with
// stores of 16, 32 or 64 bytes that may overlap at the end.
inline void zeroPooled(void* block, std::size_t size) {
  auto* p = static_cast<char*>(block);
  std::size_t r = (size + granule - 1) & ~(granule - 1);
  if (r <= 64) [[likely]] {
    if (r <= 32) {
      __builtin_memset(p, 0, 16);
      __builtin_memset(p + r - 16, 0, 16);
    } else {
      __builtin_memset(p, 0, 32);
      __builtin_memset(p + r - 32, 0, 32);
    }
    return;
  }
  char* last = p + r - 64;
  for (; p < last; p += 64) __builtin_memset(p, 0, 64);
  __builtin_memset(last, 0, 64);
}

// The general path of a release: large blocks, and every block where blocks
// are watched.
[[gnu::noinline, gnu::cold]] void freeGeneral(Header* h) {
  std::size_t size = sizeOf(h);
  inUse -= cost(size);
  if (size <= pooledMax)
    pool(h);
  else if (ownBlocks)
    ownFree(h);
  else
    std::free(h);
}

}  // namespace

const heapDebugPart heapDebug = {&budget, &inUse, &lowestAvail, &allocCount, &refused};

void* heapAlloc(std::size_t size) {
  if (++allocCount < fastBelow && fastSize(size)) [[likely]]
    if (Header* h = takeFast(size)) [[likely]]
      return h + 1;
  return allocGeneral(size, false);
}

void* heapZalloc(std::size_t size) {
  if (++allocCount < fastBelow && fastSize(size)) [[likely]]
    if (Header* h = takeFast(size)) [[likely]] {
      zeroPooled(h + 1, size);
      return h + 1;
    }
  return allocGeneral(size, true);
}

void* heapRealloc(void* block, std::size_t size) {
  if (!block) return heapAlloc(size);
  std::size_t oldSize = sizeOf(headerOf(block));
  if (rounded(size) == oldSize) return block;
  void* fresh = heapAlloc(size);
  if (!fresh) return nullptr;
  std::memcpy(fresh, block, oldSize < size ? oldSize : size);
  heapFree(block);
  return fresh;
}

void heapFree(void* block) {
  if (!block) return;
  Header* h = headerOf(block);
  std::size_t size = sizeOf(h);
  if (size < fastFreeBelow) [[likely]] {
    inUse -= cost(size);
    h->next = pools[size / granule];
    pools[size / granule] = h;
    return;
  }
  freeGeneral(h);
}

std::size_t heapAvail() { return inUse < budget ? budget - inUse : 0; }
std::size_t heapInUse() { return inUse; }
void heapSetBudget(std::size_t b) { budget = b; }

heapStatsType heapStats() {
  return {budget, inUse, heapAvail(), lowestAvail, allocCount - refused, refused};
}

unsigned long heapAllocCount() { return allocCount; }

void heapFailAt(unsigned long k, heapFailMode mode) {
  failFrom = k == 0 ? ~0UL : allocCount + k;
  failOnce = mode == heapFailMode::once;
  if (askedOwnBlocks) openFastPaths();
}

void heapFastPaths(bool open) {
  fastAllowed = open;
  if (askedOwnBlocks) openFastPaths();
}
