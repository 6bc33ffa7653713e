// Instances and parts: slots and child links, part searches, makePart, killInst.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/poly.h"
#include "platform/heap.h"
#include "tests/core/testclasses.h"
#include "tests/support/child.h"
#include "tests/support/collect.h"
#include "tests/support/collector_state.h"

namespace {

// A class whose New also makes an instance of a class that is not its parent.
pClass<> Maker;
object madeInside = nullptr;
object newMaker(object instance) {
  pNewScope scope(Maker);
  makeInst(Maker, &instance);
  madeInside = poly::New(Other, 7);
  return instance;
}

// A class whose New makes its Other part and then a second Other, kept in
// its variables: the second stands alone and the part stays in its slot.
pClass<> Twice;
object newTwice(object instance) {
  pNewScope scope(Twice);
  auto* helper = static_cast<object*>(makeInst(Twice, &instance));
  poly::New(Other, 1);
  *helper = poly::New(Other, 2);
  return instance;
}

// A chain whose innermost part can be refused: Outer(Other, Holder),
// Holder(Refuser). Refuser's New answers null for a negative tag before it
// makes anything; Holder and Outer then answer null too. Outer also makes a
// stand-alone Base before its parts, registered after Outer itself.
pClass<int> Refuser;
pClass<int> Holder;
pClass<int> Outer;
object madeBeside = nullptr;

object newRefuser(object instance, int tag) {
  if (tag < 0) return nullptr;
  pNewScope scope(Refuser);
  makeInst(Refuser, &instance);
  return instance;
}

object newHolder(object instance, int tag) {
  pNewScope scope(Holder);
  makeInst(Holder, &instance);
  if (!poly::New(Refuser, tag)) return unmakeInst(instance);
  return instance;
}

object newOuter(object instance, int tag) {
  pNewScope scope(Outer);
  makeInst(Outer, &instance);
  madeBeside = poly::New(Base, 0);  // not a parent: stands alone
  if (!poly::New(Other, tag) || !poly::New(Holder, tag)) return unmakeInst(instance);
  return instance;
}

// Wide: 48 bytes of variables and a Kill routine of its own, so that Kill
// releases an instance at once and its block can be handed out again.
pClass<> Wide;
constexpr int wideSize = 48;
object newWide(object instance) {
  pNewScope scope(Wide);
  makeInst(Wide, &instance);
  return instance;
}
object wideKill(object self) { return poly::Kill(pMinusOne, self); }

class Instances : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    installTestClasses();
    poly::New(pMinusOne, 0, 0, &Maker.h, {});
    addPNew(Maker, newMaker);
    poly::New(pMinusOne, 0, sizeof(object), &Twice.h, {Other});
    addPNew(Twice, newTwice);
    poly::New(pMinusOne, 0, 0, &Refuser.h, {});
    addPNew(Refuser, newRefuser);
    poly::New(pMinusOne, 0, 0, &Holder.h, {Refuser});
    addPNew(Holder, newHolder);
    poly::New(pMinusOne, 0, 0, &Outer.h, {Other, Holder});
    addPNew(Outer, newOuter);
    poly::New(pMinusOne, 0, wideSize, &Wide.h, {});
    addPNew(Wide, newWide);
    addPFunc(Wide, poly::opKill, wideKill);
  }
};

// The registry's entries from the oldest on; each must still be an instance.
bool ringHoldsLiveInstances() {
  int n = 0;
  for (object* slot = tail; slot != head; slot = slot == end ? start : slot + 1, ++n)
    if (!pIsInstance(*slot)) return false;
  return n == numInst;
}

TEST_F(Instances, ANewWhosePartIsRefusedAnswersNullAndReleasesWhatItBuilt) {
  ChildResult r = runChild([] {
    for (int i = 0; i < 5; ++i) {  // an empty registry, and passes that age slowly:
      ErrMem = 1;                  // no pass releases anything below
      garbage();
    }
    ageDcr = 1;
    poly::New(Base, 1);  // an older entry, so that the ring is not empty
    std::size_t inUse = heapInUse();
    std::int16_t entries = numInst;
    CHILD_CHECK(poly::New(Holder, -1) == nullptr);
    CHILD_CHECK(heapInUse() == inUse && numInst == entries && ringHoldsLiveInstances());

    std::size_t before = heapInUse();
    poly::New(Base, 0);
    std::size_t oneBase = heapInUse() - before;
    inUse = heapInUse();
    entries = numInst;
    CHILD_CHECK(poly::New(Outer, -1) == nullptr);
    // Outer, its Other part and its Holder part are gone, the Holder's slot
    // emptied first; the instance made beside them stays, registered.
    CHILD_CHECK(heapInUse() == inUse + oneBase && numInst == entries + 1);
    CHILD_CHECK(pIsInstance(madeBeside) && ringHoldsLiveInstances());

    object whole = poly::New(Outer, 1);
    CHILD_CHECK(whole && pInstRec(pParts(whole)[1])->cls == Holder);
  });
  EXPECT_CHILD_PASSED(r);
}

TEST_F(Instances, PartsSitInTheirSlotsAndLeadBackToTheirHolder) {
  object top = poly::New(Top, 5);
  object mid = pParts(top)[0];
  object other = pParts(top)[1];
  object base = pParts(mid)[0];
  EXPECT_EQ(pInstRec(top)->child, nullptr);
  EXPECT_EQ(pInstRec(mid)->child, top);
  EXPECT_EQ(pInstRec(other)->child, top);
  EXPECT_EQ(pInstRec(base)->child, mid);
  EXPECT_EQ(pInstRec(mid)->cls, Mid.h);
  EXPECT_EQ(pInstRec(base)->cls, Base.h);
  // Stand-alone: registered at 1000, then aged by the passes its parts' creation ran.
  EXPECT_GT(pInstRec(top)->lastAcc, 0);
  EXPECT_LE(pInstRec(top)->lastAcc, 1000);
  for (object part : {mid, other, base}) EXPECT_EQ(pInstRec(part)->lastAcc, 32766);
  EXPECT_EQ(pInstVars<TestVars>(top)->tag, 5);
  EXPECT_EQ(pInstVars<TestVars>(mid)->tag, 15);
  EXPECT_EQ(pInstVars<TestVars>(base)->tag, 16);
  EXPECT_EQ(pInstVars<TestVars>(other)->tag, 25);
  EXPECT_EQ(curClass, nullptr);
  EXPECT_EQ(curInst, nullptr);
  EXPECT_EQ(curChild, Top.h);  // set by the last New entered (Other's), never restored
}

TEST_F(Instances, VariablesReadZeroEvenInARecycledBlock) {
  for (int round = 0; round < 3; ++round) {
    object w = poly::New(Wide);
    EXPECT_EQ(pInstRec(w)->child, nullptr);
    EXPECT_EQ(pInstRec(w)->lastAcc, 32766);  // a class with Kill: not registered
    auto* b = pInstVars<unsigned char>(w);
    for (int i = 0; i < wideSize; ++i) ASSERT_EQ(b[i], 0) << "round " << round << " byte " << i;
    std::memset(b, 0xA5, wideSize);
    poly::Kill(w);
  }
}

TEST_F(Instances, AnUnrelatedInstanceMadeInsideNewStandsAlone) {
  object maker = poly::New(Maker);
  EXPECT_EQ(pInstRec(madeInside)->child, nullptr);
  EXPECT_EQ(pInstRec(madeInside)->lastAcc, 1000);
  EXPECT_NE(madeInside, maker);
}

TEST_F(Instances, AFurtherInstanceOfAParentClassMadeInsideNewStandsAlone) {
  object twice = poly::New(Twice);
  object part = pParts(twice)[0];
  object helper = *pInstVars<object>(twice);
  EXPECT_EQ(pInstRec(part)->child, twice);
  EXPECT_EQ(pInstVars<TestVars>(part)->tag, 1);
  EXPECT_EQ(pInstRec(helper)->child, nullptr);
  EXPECT_EQ(pInstRec(helper)->lastAcc, 1000);
  EXPECT_EQ(pInstVars<TestVars>(helper)->tag, 2);
  EXPECT_EQ(getAinst(Other, twice), part);
}

TEST_F(Instances, PartSearches) {
  object top = poly::New(Top, 1);
  object mid = pParts(top)[0];
  object base = pParts(mid)[0];
  EXPECT_EQ(getAinst(Top, top), top);
  EXPECT_EQ(getAinst(Base, top), base);
  EXPECT_EQ(getAinst(Lone, top), nullptr);
  EXPECT_EQ(rcsAinst(Top, top), nullptr);  // never the instance itself
  EXPECT_EQ(rcsAinst(Base, top), base);
  EXPECT_EQ(getApath(top, {}), top);
  EXPECT_EQ(getApath(top, {Mid, Base}), base);
  EXPECT_EQ(getApath(top, {Mid, nullptr, Lone}), mid);  // null ends the path
  EXPECT_EQ(getApath(top, {Base}), nullptr);            // not a direct parent
  EXPECT_EQ(getApath(top, {Mid, Other}), nullptr);      // nor at the second step
}

TEST_F(Instances, MakePartSwapsAPartAndKillsTheOld) {
  object top = poly::New(Top, 1);
  object oldOther = pParts(top)[1];
  object fresh = poly::New(Other, 99);
  EXPECT_EQ(makePart(top, fresh), top);
  EXPECT_EQ(pParts(top)[1], fresh);
  EXPECT_EQ(pInstRec(fresh)->child, top);
  EXPECT_EQ(pInstRec(fresh)->lastAcc, 32767);  // permanent now that it is a part
  EXPECT_FALSE(pIsInstance(oldOther));         // an unregistered part goes at once
  seen = nullptr;
  poly::Acc(top);
  EXPECT_EQ(seen, fresh);
}

TEST_F(Instances, MakePartOnAStandAloneReceiverOfTheSameClassReplacesIt) {
  object old = poly::New(Other, 1);
  object fresh = poly::New(Other, 2);
  EXPECT_EQ(makePart(old, fresh), fresh);
  EXPECT_EQ(pInstRec(old)->lastAcc, 0);  // registered: left to the collector
  EXPECT_EQ(pInstRec(fresh)->child, nullptr);
}

TEST_F(Instances, MakePartWithoutAMatchingPartChangesNothing) {
  object top = poly::New(Top, 1);
  object lone = poly::New(Lone);
  EXPECT_EQ(makePart(top, lone), top);
  EXPECT_EQ(pInstRec(lone)->child, nullptr);
  EXPECT_TRUE(pIsInstance(lone));
  poly::Kill(lone);
}

// A part whose holder has no slot for it (its child link names another
// instance): nothing is replaced, and the new instance stays stand-alone.
TEST_F(Instances, MakePartWithoutAMatchingSlotChangesNothing) {
  object top = poly::New(Top, 1);
  object other = pParts(top)[1];
  object elsewhere = poly::New(Top, 2);
  object itsOther = pParts(elsewhere)[1];
  pInstRec(other)->child = elsewhere;
  object fresh = poly::New(Other, 99);
  EXPECT_EQ(makePart(top, fresh), top);
  EXPECT_EQ(pParts(top)[1], other);
  EXPECT_EQ(pParts(elsewhere)[1], itsOther);
  EXPECT_TRUE(pIsInstance(other));
  EXPECT_EQ(pInstRec(fresh)->child, nullptr);
  EXPECT_EQ(pInstRec(fresh)->lastAcc, 1000);  // registered still, not made permanent
  pInstRec(other)->child = top;
}

TEST_F(Instances, KillInstReleasesOrHandsOverToTheCollector) {
  object registered = poly::New(Base, 1);
  EXPECT_EQ(poly::Kill(registered), pMinusOne);
  EXPECT_EQ(pInstRec(registered)->lastAcc, 0);
  poly::GetSz(registered);  // used again before the collector came: alive
  EXPECT_EQ(pInstRec(registered)->lastAcc, 1000);

  object lone = poly::New(Lone);  // own Kill, which ends in killInst
  seen = nullptr;
  EXPECT_EQ(poly::Kill(lone), pMinusOne);
  EXPECT_EQ(seen, lone);
  EXPECT_FALSE(pIsInstance(lone));

  object top = poly::New(Top, 1);
  object mid = pParts(top)[0];
  object base = pParts(mid)[0];
  makePerm(top);
  pInstRec(top)->lastAcc = 32700;  // permanent, entry already dropped
  poly::Kill(top);
  for (object gone : {top, mid, base}) EXPECT_FALSE(pIsInstance(gone));

  object whole = poly::New(Top, 2);
  object part = pParts(whole)[0];
  object inner = pParts(part)[0];
  EXPECT_EQ(poly::Kill(part), pMinusOne);  // a part: released at once, its own part with it
  EXPECT_FALSE(pIsInstance(part));
  EXPECT_FALSE(pIsInstance(inner));
  EXPECT_TRUE(pIsInstance(whole));
  pParts(whole)[0] = nullptr;  // the collector releases the rest later
}

}  // namespace

namespace {

// Pair(First, Second), whose parents have Kill routines of their own that
// note, in order, which part they ran on. Pair has one of its own too,
// which notes nothing (else it would inherit First's), so that Kill
// releases it at once.
pClass<> First, Second, Pair;
std::vector<object> killedParts;

object noteKill(object self) {
  killedParts.push_back(self);
  return poly::Kill(pMinusOne, self);
}

template <pClass<>& C>
object newPlain(object instance) {
  pNewScope scope(C);
  makeInst(C, &instance);
  return instance;
}

object newPair(object instance) {
  pNewScope scope(Pair);
  makeInst(Pair, &instance);
  poly::New(First);
  poly::New(Second);
  return instance;
}

void installPair() {
  if (Pair.h) return;
  for (pClass<>* c : {&First, &Second}) {
    poly::New(pMinusOne, 0, 0, &c->h, {});
    addPFunc(*c, poly::opKill, noteKill);
    rcsAlias(*c, *c);
  }
  addPNew(First, newPlain<First>);
  addPNew(Second, newPlain<Second>);
  poly::New(pMinusOne, 0, 0, &Pair.h, {First, Second});
  addPNew(Pair, newPair);
  addPFunc(
      Pair, poly::opKill, +[](object self) { return poly::Kill(pMinusOne, self); });
  rcsAlias(Pair, Pair);
}

// A release kills the parts through Kill, so each part's own Kill routine
// runs on it, from the first slot to the last.
TEST_F(Instances, AReleaseKillsThePartsInSlotOrderThroughTheirOwnKill) {
  installPair();
  object pair = poly::New(Pair);
  object first = pParts(pair)[0];
  object second = pParts(pair)[1];
  killedParts.clear();
  EXPECT_EQ(poly::Kill(pair), pMinusOne);
  EXPECT_EQ(killedParts, (std::vector<object>{first, second}));
  for (object gone : {pair, first, second}) EXPECT_FALSE(pAlive(gone));
}

// The old part goes through the Kill operation: its class's own Kill
// routine runs on it. The new part, of a class with a Kill routine, is
// permanent as such a class's instances are.
TEST_F(Instances, MakePartKillsTheOldPartThroughItsOwnKill) {
  installPair();
  object pair = poly::New(Pair);
  object old = pParts(pair)[1];
  object fresh = poly::New(Second);
  killedParts.clear();
  EXPECT_EQ(makePart(pair, fresh), pair);
  EXPECT_EQ(killedParts, std::vector<object>{old});
  EXPECT_FALSE(pAlive(old));
  EXPECT_EQ(pParts(pair)[1], fresh);
  EXPECT_EQ(pInstRec(fresh)->child, pair);
  EXPECT_EQ(pInstRec(fresh)->lastAcc, 32766);
}

// A stand-alone receiver replaced as a whole goes through killInst itself,
// not the Kill operation: its class's own Kill routine does not run, and an
// unregistered receiver is released at once.
TEST_F(Instances, MakePartReplacingTheWholeUsesKillInstNotTheClasssKill) {
  object old = poly::New(Lone);
  object fresh = poly::New(Lone);
  seen = nullptr;
  EXPECT_EQ(makePart(old, fresh), fresh);
  EXPECT_EQ(seen, nullptr);
  EXPECT_FALSE(pAlive(old));
  EXPECT_TRUE(pAlive(fresh));
  EXPECT_EQ(pInstRec(fresh)->child, nullptr);
  poly::Kill(fresh);
}

// killInst hands a registered instance to the collector; used again before
// the collector's visit, it is back at 1000 and survives the visits after.
TEST_F(Instances, AKilledInstanceUsedAgainStaysAlive) {
  EXPECT_CHILD_PASSED(runChild([] {
    collectUnused();
    ageDcr = 32;  // what the emergency passes made of it before
    timeVal = 1000;
    object b = poly::New(Base, 3);
    CHILD_CHECK(killInst(b, nullptr) == pMinusOne && pInstRec(b)->lastAcc == 0);
    CHILD_CHECK(killInst(pMinusOne, b) == pMinusOne && pInstRec(b)->lastAcc == 0);
    CHILD_CHECK(pVal(poly::GetSz(b)) == 1 && pInstRec(b)->lastAcc == 1000);
    for (int i = 0; i < 20; ++i) poly::Kill(poly::New(Lone));  // a visit each
    CHILD_CHECK(pAlive(b) && numInst == 1);
  }));
}

}  // namespace

namespace {

// Early(Base) makes its Base part before its own makeInst, against the
// protocol; Late(Other) makes an Early inside its New, after its own
// makeInst and before its Other part, keeping the Early in its variables.
pClass<> Early, Late;

object newEarly(object instance) {
  pNewScope scope(Early);
  poly::New(Base, 1);
  makeInst(Early, &instance);
  return instance;
}

object newLate(object instance) {
  pNewScope scope(Late);
  auto* early = static_cast<object*>(makeInst(Late, &instance));
  *early = poly::New(Early);
  poly::New(Other, 2);
  return instance;
}

// A parent's instance made before the New's own makeInst has no instance to
// be a part of: it stands alone, and neither the null curInst of a top-level
// New nor the instance of a New further out takes it into a slot that is
// not its own. The part stays missing, which a call on it reports.
TEST_F(Instances, APartMadeBeforeItsHoldersMakeInstStandsAlone) {
  ChildResult r = runChild([] {
    installTestClasses();
    poly::New(pMinusOne, 0, 0, &Early.h, {Base});
    addPNew(Early, newEarly);
    rcsAlias(Early, Early);
    poly::New(pMinusOne, 0, sizeof(object), &Late.h, {Other});
    addPNew(Late, newLate);
    rcsAlias(Late, Late);
    object late = poly::New(Late);
    object inner = *pInstVars<object>(late);
    CHILD_CHECK(pInstRec(pParts(late)[0])->cls == Other.h);  // its own part, not the Base
    CHILD_CHECK(pInstRec(pParts(late)[0])->child == late);
    CHILD_CHECK(pInstRec(inner)->cls == Early.h && pParts(inner)[0] == nullptr);
    object early = poly::New(Early);
    CHILD_CHECK(early && pParts(early)[0] == nullptr && pInstRec(early)->child == nullptr);
    CHILD_CHECK(curInst == nullptr && curClass == nullptr);
    poly::GetSz(early);  // Base's routine, without a Base part
  });
  EXPECT_TRUE(aborted(r)) << "signal " << r.signal << ": " << r.err;
  EXPECT_EQ(r.err, "Fatal internal dataBase error");
}

}  // namespace

namespace {

// Kill on a part releases it at once with its own parts and empties its
// slot in the holder: the holder's release later passes the slot over
// instead of killing a released record, and a call that needs the part
// ends with its text instead of running on the released record.
TEST_F(Instances, KillOnAPartEmptiesItsSlotInTheHolder) {
  installPair();
  EXPECT_CHILD_PASSED(runChild([] {
    collectUnused();
    object top = poly::New(Top, 1);
    object mid = pParts(top)[0];
    object base = pParts(mid)[0];
    CHILD_CHECK(poly::Kill(base) == pMinusOne);  // a part two levels down
    CHILD_CHECK(!pAlive(base) && pParts(mid)[0] == nullptr && pParts(top)[0] == mid);
    CHILD_CHECK(poly::Kill(mid) == pMinusOne);
    CHILD_CHECK(!pAlive(mid) && pParts(top)[0] == nullptr && pAlive(pParts(top)[1]));
    object pair = poly::New(Pair);
    object second = pParts(pair)[1];
    killedParts.clear();
    poly::Kill(second);  // through its own Kill routine
    CHILD_CHECK(killedParts == std::vector<object>{second} && pParts(pair)[1] == nullptr);
    poly::Kill(top);  // registered: the collector's visit releases it
    collectUnused();
    CHILD_CHECK(!pAlive(top) && numInst == 0);
    killedParts.clear();
    poly::Kill(pair);
    CHILD_CHECK(!pAlive(pair) && killedParts.size() == 1);  // First's part, once
  }));
  // A part made by makePart is permanent with its entry still in the ring:
  // its holder's release leaves it to the collector, and a Kill on it in
  // between finds its holder gone.
  EXPECT_CHILD_PASSED(runChild([] {
    collectUnused();
    shftVal = 8;  // one visit a pass, whatever the emergency passes made of it
    object top = poly::New(Top, 1);
    object fresh = poly::New(Other, 9);
    makePart(top, fresh);
    poly::Kill(top);
    garbage();  // releases top, which hands fresh to the collector
    CHILD_CHECK(!pAlive(top) && pAlive(fresh) && pInstRec(fresh)->lastAcc == 0);
    CHILD_CHECK(poly::Kill(fresh) == pMinusOne && pAlive(fresh));
    collectUnused();
    CHILD_CHECK(!pAlive(fresh) && numInst == 0);
  }));
  ChildResult r = runChild([] {
    object top = poly::New(Top, 1);
    poly::Kill(pParts(top)[1]);
    poly::Acc(top);  // Other's routine, without an Other part
  });
  EXPECT_TRUE(aborted(r)) << "signal " << r.signal << ": " << r.err;
  EXPECT_EQ(r.err, "Fatal internal dataBase error");
}

}  // namespace
