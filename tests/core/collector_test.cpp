// The registry and the collector: ageing, release, permanence, decay, emergency passes.
// Every body runs in a child forked from an untouched parent, so each starts
// from the settings and the empty ring of a fresh process.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <deque>
#include <map>
#include <random>
#include <vector>

#include "core/poly.h"
#include "core/stats.h"
#include "platform/heap.h"
#include "tests/core/testclasses.h"
#include "tests/support/child.h"
#include "tests/support/collect.h"
#include "tests/support/collector_state.h"

namespace {

// One collector pass per creation: a Lone has a Kill routine, so making one
// runs a pass without adding an entry.
void passes(int n) {
  for (int i = 0; i < n; ++i) poly::Kill(poly::New(Lone));
}

TEST(Collector, DoesNothingBeforeTheFirstRegistration) {
  EXPECT_CHILD_PASSED(runChild([] {
    installTestClasses();
    garbage();
    passes(3);
    CHILD_CHECK(start == nullptr && numInst == 0 && timeVal == 1000);
  }));
}

TEST(Collector, AnUnusedInstanceGoesOnTheThirtySecondVisit) {
  EXPECT_CHILD_PASSED(runChild([] {
    installTestClasses();
    object b = poly::New(Base, 1);
    CHILD_CHECK(numInst == 1 && pInstRec(b)->lastAcc == 1000);
    passes(31);
    CHILD_CHECK(numInst == 1 && pInstRec(b)->lastAcc == 8);  // 1000 - 31 x 32
    std::size_t inUse = heapInUse();
    passes(1);  // 8 - 32 = -24: released
    CHILD_CHECK(numInst == 0 && Killed == 1);
    CHILD_CHECK(heapInUse() < inUse);
  }));
}

TEST(Collector, AnInstanceInUseIsNeverReleased) {
  EXPECT_CHILD_PASSED(runChild([] {
    installTestClasses();
    object b = poly::New(Base, 1);
    for (int i = 0; i < 200; ++i) {
      passes(1);
      CHILD_CHECK(poly::GetSz(b) == pNum(1));
    }
    CHILD_CHECK(numInst == 1 && pInstRec(b)->lastAcc == 1000);
  }));
}

TEST(Collector, KillClassesArePermanentAndUnregistered) {
  EXPECT_CHILD_PASSED(runChild([] {
    installTestClasses();
    poly::New(Base, 1);
    object lone = poly::New(Lone);
    CHILD_CHECK(pInstRec(lone)->lastAcc == 32766 && numInst == 1);
    makePerm(lone);
    CHILD_CHECK(pInstRec(lone)->lastAcc == 32766);
  }));
}

// A Kill routine of Base's own, for a test that gives it one late.
int lateKills = 0;
object lateKill(object self) {
  ++lateKills;
  return poly::Kill(pMinusOne, self);
}

// Registration keeps, per class, whether it has a Kill routine: one
// registered after instances of the class were made counts from the very
// next creation, for makePerm and for Kill.
TEST(Collector, AKillRegisteredLaterCountsAtOnce) {
  EXPECT_CHILD_PASSED(runChild([] {
    installTestClasses();
    object early = poly::New(Base, 1);
    object second = poly::New(Base, 2);  // its registration finds the answer kept
    CHILD_CHECK(numInst == 2 && pInstRec(second)->lastAcc == 1000);
    addPFunc(Base, poly::opKill, lateKill);
    object late = poly::New(Base, 3);
    CHILD_CHECK(numInst == 2 && pInstRec(late)->lastAcc == 32766);
    makePerm(early);
    CHILD_CHECK(pInstRec(early)->lastAcc == 32766);
    poly::Kill(late);
    CHILD_CHECK(lateKills == 1 && !pIsInstance(late));
  }));
}

TEST(Collector, MakePermDropsTheEntryAtTheNextVisit) {
  EXPECT_CHILD_PASSED(runChild([] {
    installTestClasses();
    object b = poly::New(Base, 1);
    makePerm(b);
    CHILD_CHECK(pInstRec(b)->lastAcc == 32767 && numInst == 1);
    passes(1);
    CHILD_CHECK(numInst == 0 && pInstRec(b)->lastAcc == 32767 - 32);
    std::size_t inUse = heapInUse();
    poly::Kill(b);  // no entry left: released at once
    CHILD_CHECK(heapInUse() < inUse);
  }));
}

// Kill on a permanent instance whose entry is still in the ring leaves the
// release to the collector: released at once, the entry would name a dead
// record (or whatever is made at its address next).
TEST(Collector, KillOfAPermanentInstanceWithAnEntryWaitsForItsVisit) {
  EXPECT_CHILD_PASSED(runChild([] {
    installTestClasses();
    object b = poly::New(Base, 1);
    makePerm(b);
    poly::Kill(b);
    CHILD_CHECK(pIsInstance(b) && pInstRec(b)->lastAcc == 0 && numInst == 1);
    garbage();
    CHILD_CHECK(!pIsInstance(b) && numInst == 0 && Killed == 1);
  }));
}

// makePerm on an instance whose registry entry is already gone must not claim
// one: Kill would then leave its release to a collector that never comes.
TEST(Collector, MakePermWithoutAnEntryLeavesKillToReleaseAtOnce) {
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

TEST(Collector, TheDecrementDecaysEveryThousandPasses) {
  EXPECT_CHILD_PASSED(runChild([] {
    installTestClasses();
    makePerm(poly::New(Base, 1));  // makes the ring; its entry is dropped at once
    garbage();
    timeVal = 1000;
    const std::int16_t expected[] = {48, 36, 48, 36};
    for (std::int16_t want : expected) {
      for (int i = 0; i < 999; ++i) garbage();
      CHILD_CHECK(timeVal == 1);
      garbage();
      CHILD_CHECK(ageDcr == want && shftVal == 8 && timeVal == 1000);
    }
  }));
}

// The decay on the thousandth normal pass, from other settings: a quarter
// off; below 32 (not at 32) a restart at 48 and one shift more, up to 8.
TEST(Collector, TheDecayRestartsBelowThirtyTwoWithOneShiftMore) {
  struct Case {
    std::int16_t dcr, shft, wantDcr, wantShft;
  } cases[] = {
      {42, 5, 32, 5},  // 42 - 10 = 32
      {33, 5, 48, 6},  // 33 - 8 = 25
      {32, 7, 48, 8}, {32, 8, 48, 8}, {100, 0, 75, 0},
  };
  for (const Case& c : cases) {
    EXPECT_CHILD_PASSED(runChild([c] {
      installTestClasses();
      makePerm(poly::New(Base, 1));  // makes the ring
      ageDcr = c.dcr;
      shftVal = c.shft;
      timeVal = 1;
      garbage();
      CHILD_CHECK(ageDcr == c.wantDcr && shftVal == c.wantShft && timeVal == 1000);
    }));
  }
}

// An emergency pass that releases: the decrement rises by half, or past 249
// falls to 124 with one more visit in two (shftVal - 1, not below 0).
TEST(Collector, EmergencyPassesAdjustTheSettings) {
  struct Case {
    std::int16_t dcr, shft;
    bool releases;
    std::int16_t wantDcr, wantShft;
  } cases[] = {
      {48, 8, true, 72, 8},
      {200, 8, true, 124, 7},
      {200, 0, true, 124, 0},
      {48, 5, false, 48, 5},
  };
  for (const Case& c : cases) {
    EXPECT_CHILD_PASSED(runChild([c] {
      installTestClasses();
      object b = poly::New(Base, 1);
      makePerm(poly::New(Base, 2));
      pInstRec(b)->lastAcc = c.releases ? 200 : 1000;
      ageDcr = c.dcr;
      shftVal = c.shft;
      Killed = 0;
      timeVal = 1;  // an emergency pass is no step towards the decay
      ErrMem = 1;
      garbage();
      CHILD_CHECK(ErrMem == 0 && timeVal == 1);
      CHILD_CHECK(ageDcr == c.wantDcr && shftVal == c.wantShft);
      CHILD_CHECK(numInst == (c.releases ? 0 : 1));  // the permanent entry is dropped
    }));
  }
}

TEST(Collector, EmergencyCollectionLetsAnAllocationBeRetried) {
  EXPECT_CHILD_PASSED(runChild([] {
    installTestClasses();
    for (int i = 0; i < 50; ++i) poly::New(Base, i);
    heapSetBudget(heapInUse());  // the next allocation fails until something goes
    object b = poly::New(Base, 99);
    CHILD_CHECK(pIsInstance(b) && pInstVars<TestVars>(b)->tag == 99);
    CHILD_CHECK(pErrNum == pErrOK && Killed == 1);
  }));
}

TEST(Collector, AFullRingWaitsForARelease) {
  EXPECT_CHILD_PASSED(runChild([] {
    installTestClasses();
    poly::New(Base, 0);
    ageDcr = 0;  // nothing ages while the ring fills
    timeVal = 1 << 30;
    while (numInst < pRingMax) poly::New(Base, 1);
    CHILD_CHECK(numInst == 16381);
    object last = poly::New(Base, 2);  // waits in memErr: five passes release all
    CHILD_CHECK(pIsInstance(last) && numInst == 1 && pErrNum == pErrOK);
  }));
}

TEST(Collector, ExhaustionWithNothingToReleaseEndsTheProcess) {
  for (bool permanentOnly : {false, true}) {
    ChildResult r = runChild([permanentOnly] {
      installTestClasses();
      if (permanentOnly)
        for (int i = 0; i < 10; ++i) makePerm(poly::New(Base, i));
      heapSetBudget(heapInUse());
      poly::New(Base, 1);
    });
    EXPECT_TRUE(aborted(r));
    EXPECT_EQ(r.err, "Memory Allocation Error Timeout");
  }
}

// The count of emergency passes is tested after each pass: the pass that
// follows a count above 32767, the 32769th, ends the process. A handler of
// the abort writes the count the collector kept.
TEST(Collector, ExhaustionTimesOutAfterThe32769thEmergencyPass) {
  ChildResult r = runChild([] {
    installTestClasses();
    for (int i = 0; i < 10; ++i) makePerm(poly::New(Base, i));
    std::signal(SIGABRT, [](int) {
      std::printf("%llu", static_cast<unsigned long long>(pCollectCounts.emergencyPasses));
      std::fflush(stdout);
    });
    heapSetBudget(heapInUse());
    poly::New(Base, 1);
  });
  EXPECT_TRUE(aborted(r));
  EXPECT_EQ(r.err, "Memory Allocation Error Timeout");
  EXPECT_EQ(r.out, "32769");
}

// An entry whose instance fails the instance check goes without a word: no
// release, no error, the other entries visited as ever.
TEST(Collector, AnEntryThatFailsTheInstanceCheckIsDroppedQuietly) {
  EXPECT_CHILD_PASSED(runChild([] {
    installTestClasses();
    object bad = poly::New(Base, 1);
    object kept = poly::New(Base, 2);
    std::size_t inUse = heapInUse();
    instType* rec = pInstRec(bad);
    rec->verify = static_cast<std::uint16_t>(~rec->verify);  // what a release leaves
    Killed = 0;
    ErrMem = 1;
    garbage();  // visits both entries
    CHILD_CHECK(numInst == 1 && *tail == kept && Killed == 0);
    CHILD_CHECK(pInstRec(kept)->lastAcc == 1000 - 249);
    CHILD_CHECK(heapInUse() == inUse);
  }));
}

// The ring is the core's own: a failed allocation of it ends the process at
// once, where an instance's allocation would be retried after collection.
TEST(Collector, TheRingsAllocationIsNeverRetried) {
  ChildResult r = runChild([] {
    installTestClasses();
    heapFailAt(2, heapFailMode::once);  // the first instance, then the ring
    poly::New(Base, 1);
  });
  EXPECT_TRUE(aborted(r));
  EXPECT_EQ(r.err, "Memory Allocation Error Timeout");
}

TEST(Collector, ErrWithOutOfMemoryCollectsAndReturnsNull) {
  EXPECT_CHILD_PASSED(runChild([] {
    installTestClasses();
    poly::New(Base, 1);
    object keep = poly::New(Base, 2);
    pErrNum = pErrOUTOFMEM;
    CHILD_CHECK(poly::Err(keep) == nullptr);
    CHILD_CHECK(pErrNum == pErrOK && Killed == 1 && ErrMem == 0);
  }));
}

TEST(Errors, MemErrWritesTheTextOfTheCurrentError) {
  struct Case {
    pErrType num;
    const char* text;
  } cases[] = {{pErrOK, "No error reported"},
               {pErrBADALIAS, "Bad Alias for polymorph function"},
               {pErrBADINSTANCE, "Bad object Instance"},
               {pErrFATALDATA, "Fatal internal dataBase error"},
               {pErrBADCLASS, "Bad object Class"}};
  for (const Case& c : cases) {
    ChildResult r = runChild([c] {
      pErrNum = c.num;
      memErr(nullptr);
    });
    EXPECT_TRUE(aborted(r));
    EXPECT_EQ(r.err, c.text);
  }
  ChildResult r = runChild([] { ExitMem(); });
  EXPECT_TRUE(aborted(r));
  EXPECT_EQ(r.err, "Memory Allocation Error Timeout");
}

// A full ring waits for room, not for a release: when the first emergency
// pass drops the entries of permanent instances, the ring has room and the
// young instances (used a moment ago) stay; four more passes would have
// released every one of them.
TEST(Collector, AFullRingThatAPassMakesRoomInReleasesNothing) {
  EXPECT_CHILD_PASSED(runChild([] {
    installTestClasses();
    ageDcr = 0;  // nothing ages while the ring fills
    timeVal = 1 << 30;
    while (numInst < pRingMax) poly::New(Base, 1);
    // The next creation's own pass visits the entries at tail: the first
    // hundred stay young, every later one is made permanent.
    std::vector<object> all;
    for (object* slot = tail; slot != head; slot = slot == end ? start : slot + 1)
      all.push_back(*slot);
    constexpr std::size_t young = 100;
    for (std::size_t i = young; i < all.size(); ++i) makePerm(all[i]);
    object last = poly::New(Base, 2);
    CHILD_CHECK(pIsInstance(last) && pErrNum == pErrOK);
    for (std::size_t i = 0; i < young; ++i) CHILD_CHECK(pIsInstance(all[i]));
    CHILD_CHECK(numInst == static_cast<int>(young) + 1);
  }));
}

// The same wait when every entry is permanent: the first pass empties the
// ring, and the wait ends there instead of timing out 32768 passes later.
TEST(Collector, AFullRingOfPermanentEntriesDoesNotTimeOut) {
  EXPECT_CHILD_PASSED(runChild([] {
    installTestClasses();
    ageDcr = 0;
    timeVal = 1 << 30;
    std::vector<object> all;
    while (numInst < pRingMax) all.push_back(poly::New(Base, 1));
    for (object x : all) makePerm(x);
    pErrNum = pErrOUTOFMEM;
    CHILD_CHECK(memErr(nullptr) == nullptr);
    CHILD_CHECK(numInst == 0 && pErrNum == pErrOK && ErrMem == 0);
    for (object x : all) CHILD_CHECK(pIsInstance(x));
  }));
}

// A ring filled with entries that nothing ages (decrement 0), then the
// decrement back at 32: every entry at 1000, the age of an instance used
// since the step before.
std::vector<object> fullRing() {
  ageDcr = 0;
  timeVal = 1 << 30;
  std::vector<object> all;
  while (numInst < pRingMax) all.push_back(poly::New(Base, static_cast<int>(all.size())));
  ageDcr = 32;
  return all;
}

// The full ring's room passes take only what was not used since the
// collector step before this creation's. With the decrement 32: an entry
// this creation's step visits ("near", at tail) was used since if it is
// above 936 afterwards; any other if it is above 968, not visited since its
// last use. Such an entry stays as it is, with its value; any other is aged
// or released.
TEST(Collector, AFullRingTakesOnlyWhatWasNotUsedSinceTheStepBefore) {
  struct Case {
    bool near;
    std::int16_t acc;  // before the creation's step
    bool stays;
  } cases[] = {{false, 1000, true}, {false, 969, true}, {false, 968, false},
               {false, 700, false}, {false, 1, false},  {true, 1000, true},
               {true, 969, true},   {true, 968, false}, {true, 700, false}};
  EXPECT_CHILD_PASSED(runChild([&cases] {
    installTestClasses();
    std::vector<object> all = fullRing();
    std::vector<object> entries;  // from tail on
    for (object* slot = tail; slot != head; slot = slot == end ? start : slot + 1)
      entries.push_back(*slot);
    std::vector<object> marked;
    std::vector<int> tags;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      // The step visits the first 63 entries from tail; the others lie far from them.
      object x = cases[i].near ? entries[i] : entries[entries.size() - 1 - 10 * i];
      pInstRec(x)->lastAcc = cases[i].acc;
      marked.push_back(x);
      tags.push_back(pInstVars<TestVars>(x)->tag);
    }
    object last = poly::New(Base, -1);
    CHILD_CHECK(pIsInstance(last) && pErrNum == pErrOK && ErrMem == 0);
    int released = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      object x = marked[i];
      bool alive = pIsInstance(x);
      int stepped = cases[i].acc - (cases[i].near ? 32 : 0);
      released += !alive;
      if (cases[i].stays) {
        CHILD_CHECK(alive && pInstRec(x)->lastAcc == stepped);
        CHILD_CHECK(pInstVars<TestVars>(x)->tag == tags[i]);
      } else {
        CHILD_CHECK(!alive || pInstRec(x)->lastAcc < stepped);
      }
    }
    // Everything else was in use: it all stays.
    CHILD_CHECK(released > 0 && numInst == pRingMax - released + 1);
    for (object x : all)
      if (std::find(marked.begin(), marked.end(), x) == marked.end()) CHILD_CHECK(pIsInstance(x));
  }));
}

// A full ring of instances in use has nothing to give: the process ends at
// the first room pass that finds nothing else, not 32768 passes later.
TEST(Collector, AFullRingOfInstancesInUseEndsTheProcess) {
  ChildResult r = runChild([] {
    installTestClasses();
    fullRing();
    std::signal(SIGABRT, [](int) {
      std::printf("%llu", static_cast<unsigned long long>(pCollectCounts.emergencyPasses));
      std::fflush(stdout);
    });
    poly::New(Base, -1);
  });
  EXPECT_TRUE(aborted(r));
  EXPECT_EQ(r.err, "Memory Allocation Error Timeout");
  EXPECT_EQ(r.out, "1");
}

// The heap's exhaustion keeps the emergency passes as they are, and they
// spare no young instance: all fifty were used a moment ago, the creation's
// own step took 32 off the first, and four passes of 249 release it; the
// creation goes on.
TEST(Collector, HeapExhaustionStillTakesAYoungInstance) {
  EXPECT_CHILD_PASSED(runChild([] {
    installTestClasses();
    std::vector<object> young;
    for (int i = 0; i < 50; ++i) young.push_back(poly::New(Base, i));
    for (object x : young) poly::GetSz(x);
    object first = *tail;
    heapSetBudget(heapInUse());
    object b = poly::New(Base, 99);
    CHILD_CHECK(pIsInstance(b) && pInstVars<TestVars>(b)->tag == 99);
    CHILD_CHECK(pCollectCounts.emergencyPasses == 4 && pCollectCounts.emergencyReleases == 1);
    CHILD_CHECK(std::find(young.begin(), young.end(), first) != young.end());
    CHILD_CHECK(numInst == 50 && pErrNum == pErrOK);
    for (object x : young)
      if (x != first) CHILD_CHECK(pIsInstance(x) && pInstRec(x)->lastAcc == 1000 - 4 * 249);
  }));
}

}  // namespace

// The ageing rules as a model: the ring as a queue of handles, each with its
// lastAcc. A pass decays the settings, then visits numInst >> shftVal
// entries (at least one) from the oldest: the decrement comes off; at 0 or
// less the instance goes, above 1000 only its entry, else the entry goes to
// the back.
struct AgeingModel {
  std::deque<object> ring;
  std::map<object, int> acc;
  int dcr = ageDcr, shft = shftVal, time = timeVal;
  long released = 0;

  void pass() {
    if (--time <= 0) {
      time = 1000;
      dcr -= dcr / 4;
      if (dcr < 32) {
        dcr = 48;
        if (shft < 8) ++shft;
      }
    }
    int visits = std::max(1, static_cast<int>(ring.size()) >> shft);
    for (; visits > 0 && !ring.empty(); --visits) {
      object x = ring.front();
      ring.pop_front();
      int age = acc[x] -= dcr;
      if (age <= 0) {
        acc.erase(x);
        ++released;
      } else if (age <= 1000) {
        ring.push_back(x);
      }
    }
  }
  void made(object x) {
    ring.push_back(x);
    acc[x] = 1000;
  }
  void used(object x) { acc[x] = std::max(acc[x], 1000); }
  // Kill: an instance whose entry is gone goes at once; one with an entry
  // waits for its next visit.
  void killed(object x) {
    if (acc[x] > 1000 && acc[x] != 32767)
      acc.erase(x);
    else
      acc[x] = 0;
  }
  void permanent(object x) {
    if (acc[x] <= 1000) acc[x] = 32767;
  }
};

// The ring's entries from the oldest on.
std::deque<object> ringEntries() {
  std::deque<object> entries;
  for (object* slot = tail; slot != head; slot = slot == end ? start : slot + 1)
    entries.push_back(*slot);
  return entries;
}

// Long passes (shftVal kept at 3: one entry in eight a pass) over a ring
// that wraps round every few hundred passes, with creations, uses, Kill and makePerm
// mixed in at random: after every step the ring holds the model's entries in
// its order, each instance the model's lastAcc, and the settings and the
// release count agree.
TEST(Collector, EveryPassFollowsTheAgeingRulesEntryByEntry) {
  EXPECT_CHILD_PASSED(runChild([] {
    installTestClasses();
    makePerm(poly::New(Base, 1));  // makes the ring
    garbage();                     // and drops the entry
    AgeingModel model;
    std::vector<object> known;  // instances the model still keeps
    std::mt19937 random(12345);
    std::uint64_t releases = pCollectCounts.releases;
    int wraps = 0;
    for (int step = 0; step < 24000; ++step) {
      object* wasTail = tail;
      shftVal = model.shft = 3;  // long passes throughout, whatever the decay did
      unsigned roll = random() % 100;
      if (roll < 55) {
        model.pass();
        passes(1);
      } else if (roll < 75 || known.empty()) {
        model.pass();
        object x = poly::New(Base, 1);
        model.made(x);
        known.push_back(x);
      } else {
        object x = known[random() % known.size()];
        if (roll < 95) {
          poly::GetSz(x);
          model.used(x);
        } else if (roll < 97) {
          makePerm(x);
          model.permanent(x);
        } else {
          poly::Kill(x);
          model.killed(x);
        }
      }
      std::erase_if(known, [&](object x) { return !model.acc.contains(x); });
      CHILD_CHECK(ringEntries() == model.ring);
      for (object x : known) CHILD_CHECK(pInstRec(x)->lastAcc == model.acc[x]);
      CHILD_CHECK(ageDcr == model.dcr && shftVal == model.shft && timeVal == model.time);
      CHILD_CHECK(pCollectCounts.releases - releases == static_cast<std::uint64_t>(model.released));
      if (tail < wasTail) ++wraps;
    }
    CHILD_CHECK(wraps >= 5 && model.released > 100);
  }));
}

// The visit's one test of the header word against the full visit: for each
// decrement (those outside 0 to 999 take the full visit throughout), each
// lastAcc around the bounds and a held count of 0, 1 or more, one pass over
// a ring of one entry does what the ageing rules say, for an instance of a
// class without parents and one of three generations of heirs.
TEST(Collector, EveryVisitFollowsTheRulesAtTheBoundsOfTheCommonTest) {
  EXPECT_CHILD_PASSED(runChild([] {
    installTestClasses();
    for (bool heir : {false, true}) {
      for (int d : {0, 1, 32, 249, 999, 1000, 1200}) {
        for (int acc : {-3, 0, 1, d, d + 1, 999, 1000, 1001, 2000, 32766, 32767}) {
          for (std::uint32_t held : {0u, 1u, 0x10000u}) {
            collectUnused();
            object x = heir ? poly::New(Top, 1) : poly::New(Base, 1);
            CHILD_CHECK(numInst == 1);
            instType* rec = pInstRec(x);
            rec->lastAcc = static_cast<std::int16_t>(acc);
            rec->held = held;
            ageDcr = static_cast<std::int16_t>(d);
            timeVal = 1 << 30;
            std::uint64_t releases = pCollectCounts.releases;
            garbage();
            int age = acc - d;
            if (held) {
              CHILD_CHECK(numInst == 1 && pIsInstance(x) && rec->lastAcc == acc);
              rec->held = 0;
            } else if (age <= 0) {
              CHILD_CHECK(numInst == 0 && !pIsInstance(x));
              CHILD_CHECK(pCollectCounts.releases == releases + 1);
            } else {
              CHILD_CHECK(pIsInstance(x) && rec->lastAcc == static_cast<std::int16_t>(age));
              CHILD_CHECK(numInst == (age > 1000 ? 0 : 1));
            }
            if (pIsInstance(x) && rec->lastAcc > 1000) poly::Kill(x);
          }
        }
      }
    }
    ageDcr = 32;
  }));
}

namespace {

// The ring is made at the first registration: 16383 slots, of which the
// last is never used, so end is slot 16381; the entry goes at head.
TEST(Collector, TheFirstRegistrationMakesTheRing) {
  EXPECT_CHILD_PASSED(runChild([] {
    installTestClasses();
    object b = poly::New(Base, 1);
    CHILD_CHECK(start != nullptr && end == start + 16381);
    CHILD_CHECK(tail == start && head == start + 1 && *start == b && numInst == 1);
  }));
}

// An emergency pass reads the Killed flag as it finds it: set by a normal
// pass's release before, it raises the decrement though this pass released
// nothing (only memErr clears the flag first).
TEST(Collector, AnEmergencyPassAfterANormalReleaseRaisesTheDecrement) {
  EXPECT_CHILD_PASSED(runChild([] {
    installTestClasses();
    object b = poly::New(Base, 1);
    pInstRec(b)->lastAcc = 1;
    garbage();  // a normal pass releases b
    CHILD_CHECK(Killed == 1 && numInst == 0);
    makePerm(poly::New(Base, 2));
    ageDcr = 48;
    shftVal = 8;
    ErrMem = 1;
    garbage();  // drops the permanent entry, releases nothing
    CHILD_CHECK(numInst == 0 && ErrMem == 0 && Killed == 1);
    CHILD_CHECK(ageDcr == 72 && shftVal == 8);
  }));
}

// addInst, called by hand: an instance of a class with a Kill routine gets
// 32766 and no entry; any other is refreshed to 1000 and entered at head.
TEST(Collector, AddInstRegistersAllButKillClasses) {
  EXPECT_CHILD_PASSED(runChild([] {
    installTestClasses();
    object b = poly::New(Base, 1);
    makePerm(b);
    garbage();  // drops b's entry
    object lone = poly::New(Lone);
    CHILD_CHECK(numInst == 0 && pInstRec(b)->lastAcc > 1000);
    addInst(lone);
    CHILD_CHECK(pInstRec(lone)->lastAcc == 32766 && numInst == 0);
    addInst(b);  // back in the collector's hands
    CHILD_CHECK(pInstRec(b)->lastAcc == 1000 && numInst == 1 && *tail == b);
    passes(32);
    CHILD_CHECK(!pIsInstance(b) && numInst == 0);
    poly::Kill(lone);
  }));
  ChildResult r = runChild([] {
    installTestClasses();
    poly::New(Base, 1);
    addInst(pNum(64));
  });
  EXPECT_TRUE(aborted(r));
  EXPECT_EQ(r.err, "Bad object Instance");
}

}  // namespace
