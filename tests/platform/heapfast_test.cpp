// The heap's fast paths for pooled blocks against its general path: the same script of
// allocations, releases, refusals and injected failures, run once each way in a child of its
// own, must hand out the same blocks with the same use counts, contents and figures.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/heap.h"
#include "tests/support/child.h"

namespace {

// One step of a script: allocate (zero-filled or not) into a slot, resize the
// slot's block, release it, or change the budget or the injection.
enum class Op { alloc, zalloc, realloc, free, budgetLeft, failOnce, failFromThenOn, failOff };
struct Step {
  Op op;
  int slot;          // for alloc, zalloc, realloc and free
  std::size_t size;  // the size; for budgetLeft the room left above what is in use
};

// Runs a script and writes down, step by step, what can be seen of the heap:
// which address a block got (by the order addresses were first seen), its use
// count, whether its bytes came zeroed, and every figure of heapStats.
class Tracer {
 public:
  std::string run(const std::vector<Step>& script) {
    for (const Step& s : script) step(s);
    for (auto& block : slots_) heapFree(block);
    note("end");
    return out_;
  }

 private:
  void step(const Step& s) {
    void*& block = slots_[s.slot];
    switch (s.op) {
      case Op::alloc:
      case Op::zalloc:
        heapFree(block);
        block = s.op == Op::zalloc ? heapZalloc(s.size) : heapAlloc(s.size);
        noteBlock(block, s.size, s.op == Op::zalloc);
        break;
      case Op::realloc: {  // a failed one keeps the old block, and notes null
        void* fresh = heapRealloc(block, s.size);
        noteBlock(fresh, s.size, false);
        if (fresh) block = fresh;
        break;
      }
      case Op::free:
        heapFree(block);
        block = nullptr;
        break;
      case Op::budgetLeft:
        heapSetBudget(heapInUse() + s.size);
        break;
      case Op::failOnce:
        heapFailAt(s.size, heapFailMode::once);
        break;
      case Op::failFromThenOn:
        heapFailAt(s.size, heapFailMode::fromThenOn);
        break;
      case Op::failOff:
        heapFailAt(0, heapFailMode::once);
        break;
    }
    note("step");
  }

  // A block's place and count, and whether it came zeroed; then it is
  // scribbled over, so that a later block at this address that skips its
  // zero-fill shows.
  void noteBlock(void* block, std::size_t size, bool zeroed) {
    if (!block) {
      out_ += " null";
      return;
    }
    std::size_t place = 0;
    while (place < seen_.size() && seen_[place] != block) ++place;
    if (place == seen_.size()) seen_.push_back(block);
    auto* bytes = static_cast<unsigned char*>(block);
    bool zero = true;
    for (std::size_t i = 0; i < size; ++i) zero = zero && bytes[i] == 0;
    out_ += " @" + std::to_string(place) + " uses " + std::to_string(heapUses(block));
    if (zeroed) out_ += zero ? " zeroed" : " NOT ZEROED";
    std::memset(block, 0xA5, size);
  }

  void note(const char* what) {
    heapStatsType st = heapStats();
    out_ += std::string(" | ") + what + " budget " + std::to_string(st.budget) + " in use " +
            std::to_string(st.inUse) + " avail " + std::to_string(heapAvail()) + " lowest " +
            std::to_string(st.lowestAvail) + " allocs " + std::to_string(st.allocs) + " refused " +
            std::to_string(st.refused) + " count " + std::to_string(heapAllocCount());
  }

  void* slots_[4] = {};
  std::vector<void*> seen_;
  std::string out_;
};

// The script's trace in a child, with the fast paths open or closed.
std::string traceIn(bool fast, const std::vector<Step>& script) {
  ChildResult r = runChild([&] {
    heapFastPaths(fast);
    std::string trace = Tracer().run(script);
    std::fputs(trace.c_str(), stdout);
  });
  EXPECT_TRUE(r.exited && r.exitCode == 0) << r.err;
  return r.out;
}

// Sizes round the edges of the 16-byte classes, the zero-fill's store widths
// (16, 32, 64 bytes, then a loop) and the largest pooled size.
const std::size_t edgeSizes[] = {0,  1,  15, 16, 17,  31,  32,  33,   48,   63,   64,
                                 65, 80, 96, 97, 127, 128, 129, 1000, 1023, 1024, 1025};

struct Script {
  const char* name;
  std::vector<Step> steps;
};

std::vector<Script> scripts() {
  std::vector<Script> all;
  // Every size, zero-filled and not, each block given back and taken again:
  // the second round reuses the pooled blocks, with their counts advanced.
  Script sizes{"sizes", {}};
  for (int round = 0; round < 2; ++round)
    for (std::size_t size : edgeSizes) {
      sizes.steps.push_back({Op::zalloc, 0, size});
      sizes.steps.push_back({Op::alloc, 1, size});
      sizes.steps.push_back({Op::zalloc, 2, size});
      sizes.steps.push_back({Op::free, 1, 0});
      sizes.steps.push_back({Op::zalloc, 1, size});
    }
  all.push_back(sizes);
  // A budget just too small, then just large enough, for pooled and large
  // blocks; the lowest free figure follows both.
  all.push_back({"budget",
                 {{Op::zalloc, 0, 48},
                  {Op::free, 0, 0},
                  {Op::budgetLeft, 0, 63},
                  {Op::zalloc, 0, 48},
                  {Op::budgetLeft, 0, 64},
                  {Op::zalloc, 0, 48},
                  {Op::budgetLeft, 0, 2000},
                  {Op::alloc, 1, 2000},
                  {Op::budgetLeft, 0, 2016},
                  {Op::alloc, 1, 2000},
                  {Op::zalloc, 2, 16},
                  {Op::budgetLeft, 0, 100000},
                  {Op::zalloc, 2, 16},
                  {Op::free, 1, 0},
                  {Op::zalloc, 3, 64}}});
  // Injected failures, once and from then on, among pooled blocks that wait
  // in their pools.
  all.push_back({"injection",
                 {{Op::zalloc, 0, 32},
                  {Op::free, 0, 0},
                  {Op::failOnce, 0, 2},
                  {Op::zalloc, 0, 32},
                  {Op::zalloc, 1, 32},
                  {Op::zalloc, 2, 32},
                  {Op::failFromThenOn, 0, 1},
                  {Op::alloc, 3, 32},
                  {Op::zalloc, 3, 2000},
                  {Op::realloc, 2, 100},
                  {Op::failOff, 0, 0},
                  {Op::zalloc, 3, 32},
                  {Op::free, 0, 0},
                  {Op::zalloc, 0, 32}}});
  // Resizing across classes and into and out of the large blocks.
  all.push_back({"realloc",
                 {{Op::alloc, 0, 10},
                  {Op::realloc, 0, 16},
                  {Op::realloc, 0, 17},
                  {Op::realloc, 0, 1024},
                  {Op::realloc, 0, 1025},
                  {Op::realloc, 0, 40},
                  {Op::zalloc, 1, 1024},
                  {Op::zalloc, 2, 10}}});
  return all;
}

TEST(HeapFastPath, HandsOutWhatTheGeneralPathHandsOut) {
  for (const Script& s : scripts()) {
    std::string general = traceIn(false, s.steps);
    std::string fast = traceIn(true, s.steps);
    EXPECT_EQ(fast, general) << s.name;
    EXPECT_EQ(fast.find("NOT ZEROED"), std::string::npos) << s.name << fast;
  }
}

// Closing and opening the fast paths in the middle of a run changes nothing
// either: blocks taken on one path are given back on the other.
TEST(HeapFastPath, BlocksCrossBetweenThePaths) {
  EXPECT_CHILD_PASSED(runChild([] {
    void* a = heapZalloc(40);
    std::uint16_t uses = heapUses(a);
    std::size_t inUse = heapInUse();
    heapFastPaths(false);
    heapFree(a);
    CHILD_CHECK(heapInUse() == inUse - 48 - heapOverhead);
    heapFastPaths(true);
    void* b = heapZalloc(33);
    CHILD_CHECK(b == a && heapUses(b) == static_cast<std::uint16_t>(uses + 1));
    CHILD_CHECK(heapInUse() == inUse);
    heapFastPaths(false);
    heapFree(b);
    void* c = heapAlloc(48);
    CHILD_CHECK(c == a && heapUses(c) == static_cast<std::uint16_t>(uses + 2));
    heapFastPaths(true);
    heapFree(c);
    CHILD_CHECK(heapInUse() == inUse - 48 - heapOverhead);
  }));
}

}  // namespace
