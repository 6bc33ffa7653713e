// The collector at its limits, on the library's LInt: a full ring never takes an instance in use
// for the room, a Kill routine that creates during a creation's collector step builds a
// stand-alone instance, and nested releases keep to their stack.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "classes/lintobj.h"
#include "core/collector_internal.h"
#include "core/instance.h"
#include "core/stats.h"
#include "tests/classes/classes.h"
#include "tests/support/child.h"

namespace {

// Holder(Piece) is collector-managed; its part's class gets a Kill routine only after Holder
// has copied Piece's routines, so releasing a Holder runs that Kill, which creates an LInt.
// Box(LInt) builds an LInt part in its New.
pClass<> Piece;
pClass<> Holder;
pClass<> Box;

object madeInKill = nullptr;             // the LInt the last Piece's Kill made
std::vector<std::uintptr_t> killFrames;  // where each Piece's Kill ran on the stack

object pieceKill(object self) {
  volatile char here = 0;
  killFrames.push_back(reinterpret_cast<std::uintptr_t>(&here));
  madeInKill = poly::New(LInt, 77);
  return poly::Kill(pMinusOne, self);
}

object newPiece(object instance) {
  pNewScope scope(Piece);
  makeInst(Piece, &instance);
  return instance;
}

object newHolder(object instance) {
  pNewScope scope(Holder);
  makeInst(Holder, &instance);
  poly::New(Piece);
  return instance;
}

object newBox(object instance) {
  pNewScope scope(Box);
  makeInst(Box, &instance);
  poly::New(LInt, 5);
  return instance;
}

void installOwn() {
  pInstallClass(Piece, "Piece", 0, 0, {}, newPiece, [] {});
  pInstallClass(Holder, "Holder", 0, 0, {Piece}, newHolder, [] {});
  pInstallClass(Box, "Box", 0, 0, {LInt}, newBox, [] {});
  addPFunc(Piece, poly::opKill, pieceKill);
}
[[maybe_unused]] auto* const env = installClasses({installOwn});

std::int32_t valueOf(object n) { return *pPtr<std::int32_t>(poly::Acc(n)); }

// One collector step that registers nothing: a Piece has a Kill routine.
void step() { poly::Kill(poly::New(Piece)); }

// The program: `kept` registered LInts, each holding its index, all read back after
// every one of `further` creations (during the set-up every thousand creations, which keeps them
// young enough). Either every value reads back right to the end, or the process ends with the
// timeout when the ring is full of instances in use.
void keepAndRead(int kept, int further) {
  std::vector<object> v;
  auto readAll = [&] {
    for (std::size_t i = 0; i < v.size(); ++i) {
      CHILD_CHECK(pIsInstance(v[i]));
      CHILD_CHECK(valueOf(v[i]) == static_cast<std::int32_t>(i));
    }
  };
  for (int i = 0; i < kept; ++i) {
    v.push_back(poly::New(LInt, i));
    if (i % 1000 == 999) readAll();
  }
  readAll();
  for (int n = 0; n < further; ++n) {
    poly::New(LInt, -1);
    readAll();
  }
}

TEST(RingLimit, AFullRingNeverTakesAnInstanceInUse) {
  struct Case {
    int kept;
    bool roomMade;  // the ring fills and room passes make room
    bool timesOut;  // every entry is in use by the time the ring fills
  } cases[] = {
      {12000, false, false},
      {14000, true, false},
      {16000, true, false},
      {16300, false, true},
  };
  for (const Case& c : cases) {
    ChildResult r = runChild([c] {
      keepAndRead(c.kept, 3000);
      CHILD_CHECK((pCollectCounts.emergencyReleases > 0) == c.roomMade);
    });
    if (c.timesOut) {
      EXPECT_TRUE(aborted(r)) << c.kept;
      EXPECT_EQ(r.err, "Memory Allocation Error Timeout") << c.kept;
    } else {
      EXPECT_CHILD_PASSED(r);
    }
  }
}

// The timeout of a full ring names, under POLY_DIAG, the creation that waited for room; a ring
// that filled and made room leaves nothing for a later fatal exit to name.
TEST(RingLimit, TheTimeoutNamesNewAndTheClass) {
  ChildResult r = runChild([] {
    setenv("POLY_DIAG", "1", 1);
    std::printf("%llx", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(LInt.h)));
    std::fflush(stdout);
    keepAndRead(16300, 3000);
  });
  EXPECT_TRUE(aborted(r));
  EXPECT_EQ(r.err, "Memory Allocation Error Timeout\npoly: New on the class LInt (handle 0x" +
                       r.out + ")\n");
  r = runChild([] {
    setenv("POLY_DIAG", "1", 1);
    keepAndRead(14000, 3000);
    CHILD_CHECK(pCollectCounts.emergencyReleases > 0);
    ExitMem();
  });
  EXPECT_EQ(r.err, "Memory Allocation Error Timeout\npoly: no operation or receiver recorded\n");
}

// Case 0: the step of Box's own creation releases the Holder (outside any New, so a part
// would land in no instance); case 1: the step of its LInt part's creation does (the part's
// context would be left with the Kill routine's class).
TEST(KillInsideNew, ACreationInAKillRoutineStandsAlone) {
  for (int steps : {0, 1}) {
    EXPECT_CHILD_PASSED(runChild([steps] {
      object h = poly::New(Holder);
      poly::New(LInt, 1);  // a second entry, after the Holder's
      for (int i = 0; i < steps; ++i) step();
      poly::Kill(h);  // due at its entry's next visit
      object box = poly::New(Box);
      CHILD_CHECK(madeInKill != nullptr && pIsInstance(madeInKill));
      CHILD_CHECK(pInstRec(madeInKill)->child == nullptr && pInstRec(madeInKill)->lastAcc == 1000);
      CHILD_CHECK(valueOf(madeInKill) == 77);
      object part = pParts(box)[0];
      CHILD_CHECK(part != madeInKill && pIsInstance(part));
      CHILD_CHECK(pInstRec(part)->child == box && pInstRec(part)->lastAcc == pAccUnlisted);
      CHILD_CHECK(pInstRec(box)->child == nullptr && valueOf(box) == 5);
      CHILD_CHECK(curClass == nullptr && curInst == nullptr && pHeldTop == nullptr);
    }));
  }
}

// Releases nested `levels` deep: each Holder's release creates an LInt in its part's Kill,
// whose collector step releases the next Holder. Every level takes the same stack; the figure
// is printed, and for an optimised GCC build held to what the collector took before it went
// out of its way to clean the construction context (320 bytes a level at -O2).
TEST(NestedReleases, EachLevelKeepsToItsStack) {
  ChildResult r = runChild([] {
    constexpr int levels = 40;
    std::vector<object> holders;
    for (int i = 0; i < levels; ++i) holders.push_back(poly::New(Holder));
    for (object h : holders) poly::Kill(h);
    killFrames.clear();
    poly::New(LInt, 0);
    CHILD_CHECK(killFrames.size() == static_cast<std::size_t>(levels));
    std::uintptr_t perLevel = killFrames[1] - killFrames[2];
    for (int i = 2; i < levels; ++i) CHILD_CHECK(killFrames[i - 1] - killFrames[i] == perLevel);
    std::printf("%zu", static_cast<std::size_t>(perLevel));
#if defined(__GNUC__) && !defined(__clang__) && defined(__OPTIMIZE__) && \
    !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_UNDEFINED__)
    CHILD_CHECK(perLevel <= 320);
#endif
  });
  EXPECT_CHILD_PASSED(r);
  std::printf("stack a nested release: %s bytes\n", r.out.c_str());
}

}  // namespace
