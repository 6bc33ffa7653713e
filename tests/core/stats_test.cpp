// Statistics of the object system: the collector's counts against its rules, the heap's figures,
// the text. Every body runs in a child, so each starts from a fresh process's counts.
#include <gtest/gtest.h>

#include <string>

#include "core/poly.h"
#include "core/stats.h"
#include "platform/heap.h"
#include "tests/core/sink.h"
#include "tests/core/testclasses.h"
#include "tests/support/child.h"
#include "tests/support/collector_state.h"

namespace {

// One collector pass per creation, adding no entry (a Lone has a Kill routine).
void passes(int n) {
  for (int i = 0; i < n; ++i) poly::Kill(poly::New(Lone));
}

TEST(Stats, NormalPassesCountAsTheAgeingRulePredicts) {
  EXPECT_CHILD_PASSED(runChild([] {
    installTestClasses();
    pStatsType s = pStats();
    CHILD_CHECK(s.collect.steps == 0 && s.collect.visits == 0 && s.instances == 0);
    CHILD_CHECK(s.ageDcr == 32 && s.shftVal == 8);
    poly::New(Base, 1);  // the ring is made now: the pass before it did nothing
    CHILD_CHECK(pStats().collect.steps == 0 && pStats().instances == 1);
    // One entry: each pass visits it once and takes 32; the 32nd releases it
    // (1000 - 31 x 32 = 8). The pass after that finds the ring empty.
    passes(33);
    s = pStats();
    CHILD_CHECK(s.collect.steps == 33);
    CHILD_CHECK(s.collect.visits == 32);
    CHILD_CHECK(s.collect.releases == 1);
    CHILD_CHECK(s.instances == 0);
    CHILD_CHECK(s.collect.emergencyPasses == 0 && s.collect.emergencyReleases == 0);
  }));
}

TEST(Stats, AFullQuotaVisitsOneEntryIn256) {
  EXPECT_CHILD_PASSED(runChild([] {
    installTestClasses();
    for (int i = 0; i < 600; ++i) poly::New(Base, i);  // each New runs a pass
    pStatsType before = pStats();
    // Each entry has been visited at most twice: none is released yet.
    int entries = numInst;
    CHILD_CHECK(entries >= 512);
    garbage();
    pStatsType after = pStats();
    CHILD_CHECK(after.collect.steps == before.collect.steps + 1);
    CHILD_CHECK(after.collect.visits ==
                before.collect.visits + (static_cast<unsigned>(entries) >> 8));
    CHILD_CHECK(after.collect.releases == 0);
  }));
}

TEST(Stats, EmergencyPassesCountWhatTheyRelease) {
  EXPECT_CHILD_PASSED(runChild([] {
    installTestClasses();
    for (int i = 0; i < 3; ++i) poly::New(Base, i);
    pStatsType before = pStats();
    int entries = numInst;  // 3: the first two passes found one and two entries
    // An emergency pass visits every entry and takes 249: none of the three
    // survives five such passes (1000 - 4 x 249 = 4, less what the normal
    // passes took already).
    for (int k = 0; k < 5; ++k) {
      ErrMem = 1;
      garbage();
    }
    pStatsType after = pStats();
    CHILD_CHECK(entries == 3 && after.instances == 0);
    CHILD_CHECK(after.collect.emergencyPasses == 5);
    CHILD_CHECK(after.collect.emergencyReleases == 3);
    CHILD_CHECK(after.collect.releases == before.collect.releases + 3);
    CHILD_CHECK(after.collect.steps == before.collect.steps + 5);
    // Passes 1 to 4 visit all three entries; pass 4 or 5 releases them.
    CHILD_CHECK(after.collect.visits >= before.collect.visits + 12);
    CHILD_CHECK(after.collect.visits <= before.collect.visits + 15);
  }));
}

TEST(Stats, TheHeapFiguresFollowAllocationsAndRefusals) {
  EXPECT_CHILD_PASSED(runChild([] {
    heapStatsType h0 = heapStats();
    CHILD_CHECK(h0.budget == heapBudget && h0.avail == heapBudget - h0.inUse);
    void* big = heapAlloc(100000);
    CHILD_CHECK(big != nullptr);
    heapFree(big);
    heapFailAt(1, heapFailMode::once);
    CHILD_CHECK(heapAlloc(16) == nullptr);
    CHILD_CHECK(heapAlloc(heapBudget) == nullptr);  // past the budget
    void* small = heapAlloc(16);
    heapStatsType h = heapStats();
    CHILD_CHECK(h.allocs == h0.allocs + 2);
    CHILD_CHECK(h.refused == h0.refused + 2);
    CHILD_CHECK(h.inUse == h0.inUse + 16 + heapOverhead);
    CHILD_CHECK(h.lowestAvail <= h0.avail - 100000 - heapOverhead);
    CHILD_CHECK(h.avail > h.lowestAvail);
    heapFree(small);
  }));
}

TEST(Stats, TheTextNamesEveryFigure) {
  ChildResult r = runChild([] {
    installTestClasses();
    Sink_Install();
    poly::New(Base, 1);
    passes(33);
    pStatsType s = pStats();
    object sink = poly::New(Sink);
    makePerm(sink);
    pStatsPut(s, sink);
    std::fputs(sinkText.c_str(), stdout);
  });
  for (const char* line : {"  collector steps        33\n", "  visits                 32\n",
                           "  releases               1\n", "  registered instances   0\n",
                           "  ageDcr                 32\n", "  shftVal                8\n",
                           "  emergency passes       0\n", "  budget                 4194304\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
  for (const char* name : {"in use", "free", "lowest free", "allocations", "refused"})
    EXPECT_NE(r.out.find(std::string("  ") + name + " "), std::string::npos) << name;
}

}  // namespace
