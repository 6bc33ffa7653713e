// Faults found by fuzzing and by failing allocations, one case each, on the core's test classes.
#include <gtest/gtest.h>

#include "core/collector_internal.h"
#include "core/poly.h"
#include "platform/heap.h"
#include "tests/core/testclasses.h"
#include "tests/support/child.h"

namespace {

void passes(int n) {
  for (int i = 0; i < n; ++i) poly::Kill(poly::New(Lone));
}

// makePerm on an instance whose registry entry is already gone must not claim
// one: Kill would then leave its release to a collector that never comes.
TEST(Regress, MakePermTwiceThenKillStillReleases) {
  EXPECT_CHILD_PASSED(runChild([] {
    installTestClasses();
    object b = poly::New(Base, 1);
    makePerm(b);
    passes(1);  // the visit drops the entry: 32767 less the decrement
    CHILD_CHECK(numInst == 0 && pInstRec(b)->lastAcc > 1000);
    makePerm(b);
    std::size_t inUse = heapInUse();
    poly::Kill(b);
    passes(40);
    CHILD_CHECK(!pIsInstance(b));
    CHILD_CHECK(heapInUse() < inUse);
  }));
}

}  // namespace
