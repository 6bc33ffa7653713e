// The platform heap: the C library's allocator behind a byte budget.
#include "platform/heap.h"

#include <cstdlib>
#include <cstring>

namespace {

// Every block starts with a header that remembers its size, so that release
// and reallocation can give the bytes back to the budget. Its size keeps the
// block aligned as the C library's own blocks are.
struct alignas(std::max_align_t) Header {
  std::size_t size;
};
static_assert(sizeof(Header) == heapOverhead);

std::size_t budget = heapBudget;
std::size_t inUse = 0;

Header* headerOf(void* block) { return static_cast<Header*>(block) - 1; }
std::size_t cost(std::size_t size) { return size + sizeof(Header); }
bool fits(std::size_t extra) { return extra <= budget && inUse <= budget - extra; }

}  // namespace

void* heapAlloc(std::size_t size) {
  if (!fits(cost(size))) return nullptr;
  auto* h = static_cast<Header*>(std::malloc(cost(size)));
  if (!h) return nullptr;
  h->size = size;
  inUse += cost(size);
  return h + 1;
}

void* heapZalloc(std::size_t size) {
  void* block = heapAlloc(size);
  if (block) std::memset(block, 0, size);
  return block;
}

void* heapRealloc(void* block, std::size_t size) {
  if (!block) return heapAlloc(size);
  Header* old = headerOf(block);
  std::size_t oldSize = old->size;
  if (size > oldSize && !fits(size - oldSize)) return nullptr;
  auto* h = static_cast<Header*>(std::realloc(old, cost(size)));
  if (!h) return nullptr;
  h->size = size;
  inUse = inUse - oldSize + size;
  return h + 1;
}

void heapFree(void* block) {
  if (!block) return;
  Header* h = headerOf(block);
  inUse -= cost(h->size);
  std::free(h);
}

std::size_t heapAvail() { return inUse < budget ? budget - inUse : 0; }
std::size_t heapInUse() { return inUse; }
void heapSetBudget(std::size_t b) { budget = b; }
