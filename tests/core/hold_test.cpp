// Held instances: what a running routine keeps in a local survives emergency collection.
#include <gtest/gtest.h>

#include "core/poly.h"
#include "platform/heap.h"
#include "tests/core/testclasses.h"
#include "tests/support/child.h"
#include "tests/support/collect.h"
#include "tests/support/collector_state.h"

namespace {

// A class with parent Base whose New collects as memErr would while its
// part's allocation fails, between its own makeInst and its part.
pClass<> Probe;

object newProbe(object instance) {
  pNewScope scope(Probe);
  makeInst(Probe, &instance);
  collectUnused();
  poly::New(Base, 7);
  return instance;
}

void installProbe() {
  installTestClasses();
  poly::New(pMinusOne, 0, sizeof(TestVars), &Probe.h, {Base});
  addPNew(Probe, newProbe);
  rcsAlias(Probe, Probe);
}

TEST(Hold, TheInstanceUnderConstructionOutlivesEmergencyPasses) {
  EXPECT_CHILD_PASSED(runChild([] {
    installProbe();
    // Nobody uses it again. (A Mid: the block the probe's part reuses is
    // its Base part's, so its own record stays released.)
    object other = poly::New(Mid, 1);
    object p = poly::New(Probe);
    CHILD_CHECK(!pIsInstance(other));
    CHILD_CHECK(pIsInstance(p));
    object part = pParts(p)[0];
    CHILD_CHECK(pIsInstance(part) && pInstRec(part)->child == p);
    CHILD_CHECK(pHeldTop == nullptr);
    collectUnused();  // no longer held: it goes like any other
    CHILD_CHECK(!pIsInstance(p) && numInst == 0);
  }));
}

TEST(Hold, AReceiverPartHoldsItsWholeInstance) {
  EXPECT_CHILD_PASSED(runChild([] {
    installTestClasses();
    object m = poly::New(Mid, 1);
    {
      pHold keep(pParts(m)[0]);  // the Base part of m
      CHILD_CHECK(pIsHeld(m) && !pIsHeld(pParts(m)[0]));
      collectUnused();
      CHILD_CHECK(pIsInstance(m) && numInst == 1);
    }
    CHILD_CHECK(!pIsHeld(m));
    collectUnused();
    CHILD_CHECK(!pIsInstance(m));
  }));
}

// A part's allocation failing with nothing releasable but the instance being
// built: memErr gives up with its own text rather than release it.
TEST(Hold, NothingButTheHeldInstanceEndsWithTheTimeoutText) {
  ChildResult r = runChild([] {
    installTestClasses();
    makePerm(poly::New(Base, 1));       // the ring exists; this entry only drops
    heapFailAt(2, heapFailMode::once);  // Mid's record, then its Base part
    poly::New(Mid, 1);
  });
  EXPECT_TRUE(aborted(r));
  EXPECT_EQ(r.err, "Memory Allocation Error Timeout");
}

TEST(Hold, ReleasesTheOthersFirstAndTheCreationGoesOn) {
  EXPECT_CHILD_PASSED(runChild([] {
    installTestClasses();
    object other = poly::New(Top, 1);  // its own record is not reused below
    heapFailAt(2, heapFailMode::once);
    object m = poly::New(Mid, 1);
    CHILD_CHECK(!pIsInstance(other) && pIsInstance(m));
    CHILD_CHECK(pInstRec(pParts(m)[0])->child == m && pErrNum == pErrOK);
  }));
}

// Each hold counts in its record's header, where the collector reads it; an
// instance released under its holds (Lone is unregistered: Kill releases it
// at once) takes none of them to the record that reuses its block, whose
// count no scope's end may lower.
TEST(Hold, CountsInTheHeaderAndLeaveNoneToTheNextRecord) {
  EXPECT_CHILD_PASSED(runChild([] {
    installTestClasses();
    object x = poly::New(Lone);
    object y = nullptr;
    CHILD_CHECK(pInstRec(x)->held == 0);
    {
      pHold keep(x);
      {
        pHold again(x);
        CHILD_CHECK(pInstRec(x)->held == 2 && pIsHeld(x));
      }
      CHILD_CHECK(pInstRec(x)->held == 1);
      poly::Kill(x);
      CHILD_CHECK(!pIsInstance(x) && !pIsHeld(x));
      y = poly::New(Lone);
      CHILD_CHECK(pInstRec(y) == pInstRec(x));  // the same block, a later generation
      CHILD_CHECK(pInstRec(y)->held == 0 && !pIsHeld(y));
    }
    CHILD_CHECK(pInstRec(y)->held == 0 && pHeldTop == nullptr);
  }));
}

// The instance a New routine builds is held, once, until the routine ends.
TEST(Hold, TheInstanceUnderConstructionCountsOnceUntilItsNewEnds) {
  EXPECT_CHILD_PASSED(runChild([] {
    installProbe();
    object p = poly::New(Probe);
    CHILD_CHECK(pInstRec(p)->held == 0 && pInstRec(pParts(p)[0])->held == 0);
  }));
}

}  // namespace
