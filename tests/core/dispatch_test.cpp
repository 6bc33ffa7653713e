// Dispatch: the table search, own and inherited routines, the receiver slot, the lookups.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/poly.h"
#include "core/stats.h"
#include "platform/heap.h"
#include "tests/core/testclasses.h"
#include "tests/support/child.h"

namespace {

object h(std::intptr_t v) { return pNum(v); }

std::vector<pRcdType> tableOf(std::initializer_list<std::intptr_t> keys) {
  std::vector<pRcdType> t;
  for (auto k : keys) t.push_back(pRcdType{h(k), h(k), nullptr, nullptr});
  return t;
}

TEST(TableSearch, FindsEveryRecordOfTablesOfEverySize) {
  for (int n = 1; n <= 70; ++n) {
    std::vector<pRcdType> t;
    for (int i = 0; i < n; ++i) t.push_back(pRcdType{h(10 * i), nullptr, nullptr, nullptr});
    for (int i = 0; i < n; ++i) {
      const pRcdType* e = pSearch(t.data(), static_cast<std::int16_t>(n), h(10 * i));
      ASSERT_EQ(e, &t[i]) << "n=" << n << " i=" << i;
    }
  }
}

TEST(TableSearch, AbsentKeysEndAsNotFound) {
  for (int n = 0; n <= 70; ++n) {
    std::vector<pRcdType> t;
    for (int i = 0; i < n; ++i) t.push_back(pRcdType{h(10 * i), nullptr, nullptr, nullptr});
    // Below every record, between every two neighbours, above every record.
    for (int k = -5; k <= 10 * n; k += 5) {
      if (k >= 0 && k % 10 == 0) continue;
      ASSERT_EQ(pSearch(t.data(), static_cast<std::int16_t>(n), h(k)), nullptr)
          << "n=" << n << " k=" << k;
    }
  }
}

TEST(TableSearch, ComparesHandlesAsSignedNumbers) {
  object a = h(-1), b = h(1);
  EXPECT_EQ(objCmp(&a, &b), -1);
  EXPECT_EQ(objCmp(&b, &a), 1);
  EXPECT_EQ(objCmp(&a, &a), 0);
  auto t = tableOf({-3, -1, 2});
  EXPECT_EQ(pSearch(t.data(), 3, h(-1)), &t[1]);
}

// Quiet masks the operations that have more than one form; Heir(Quiet)
// inherits the masks.
pClass<> Quiet;
pClass<> Heir;

object newQuiet(object instance) {
  pNewScope scope(Quiet);
  makeInst(Quiet, &instance);
  return instance;
}

object newHeir(object instance) {
  pNewScope scope(Heir);
  makeInst(Heir, &instance);
  if (!poly::New(Quiet)) return unmakeInst(instance);
  return instance;
}

void installMaskClasses() {
  if (Quiet.h) return;
  poly::New(pMinusOne, 0, 0, &Quiet.h, {});
  addPNew(Quiet, newQuiet);
  addPNull(Quiet, poly::opSet);
  addPNull(Quiet, poly::opAcc);
  addPNull(Quiet, poly::opAdd);
  addPNull(Quiet, poly::opGetEl);
  rcsAlias(Quiet, Quiet);
  poly::New(pMinusOne, 0, 0, &Heir.h, {Quiet});
  addPNew(Heir, newHeir);
  rcsAlias(Heir, Heir);
}

class Dispatch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    installTestClasses();
    installMaskClasses();
  }
};

TEST_F(Dispatch, OwnParentAndGrandparentRoutinesRunOnTheirPart) {
  object top = poly::New(Top, 100);
  object mid = pParts(top)[0];
  object other = pParts(top)[1];
  object base = pParts(mid)[0];
  struct Case {
    object (*call)(object);
    std::intptr_t tag;
    object part;
  } cases[] = {
      {poly::GetNel, 4, top},   // own
      {poly::Query, 2, mid},    // first parent's
      {poly::Acc, 3, other},    // second parent's
      {poly::GetSz, 1, base},   // grandparent's, through the first parent
      {poly::Stat, 11, base},   // both sides offer it: the first parent's line wins
      {poly::Look, 32, other},  // only the second side offers it
  };
  for (const Case& c : cases) {
    object receiver = top;
    seen = nullptr;
    EXPECT_EQ(pVal(c.call(receiver)), c.tag);
    EXPECT_EQ(seen, c.part) << "tag " << c.tag;
    EXPECT_EQ(receiver, top);  // the caller's variable keeps the whole
  }
}

// Gr answers Used; Left(Gr) and Right(Gr) add nothing. Both(Left, Right)
// reaches Gr only below its parents, through either; Near(Gr, Right) has Gr
// as a direct parent and below Right as well.
pClass<> Gr, Left, Right, Both, Near;

object grUsed(object self) {
  seen = self;
  return pNum(6);
}

template <pClass<>& C, pClass<>&... P>
object newOf(object instance) {
  pNewScope scope(C);
  makeInst(C, &instance);
  (poly::New(P), ...);
  return instance;
}

template <pClass<>& C, pClass<>&... P>
void installOf() {
  poly::New(pMinusOne, 0, 0, &C.h, {P.h...});
  addPNew(C, newOf<C, P...>);
  rcsAlias(C, C);
}

void installDiamond() {
  if (Gr.h) return;
  poly::New(pMinusOne, 0, 0, &Gr.h, {});
  addPNew(Gr, newOf<Gr>);
  addPFunc(Gr, poly::opUsed, grUsed);
  rcsAlias(Gr, Gr);
  installOf<Left, Gr>();
  installOf<Right, Gr>();
  installOf<Both, Left, Right>();
  installOf<Near, Gr, Right>();
}

TEST_F(Dispatch, AnOwnerBelowTwoParentsIsTakenThroughTheLaterOne) {
  installDiamond();
  object both = poly::New(Both);
  object near = poly::New(Near);
  struct Case {
    object r;
    object part;
  } cases[] = {
      {both, pParts(pParts(both)[1])[0]},  // through Right, the later parent, not Left
      {near, pParts(near)[0]},             // the direct part, though Right holds one too
  };
  for (const Case& c : cases)
    for (int round = 0; round < 2; ++round) {  // the search, then what the cache kept
      seen = nullptr;
      EXPECT_EQ(pVal(poly::Used(c.r)), 6);
      EXPECT_EQ(seen, c.part) << round;
      object var = c.r;
      EXPECT_EQ(getMorph(pUsedPR, pUsedNA, &var), pErase(grUsed));
      EXPECT_EQ(var, c.part) << round;
    }
}

TEST_F(Dispatch, PolyNullMasksAnInheritedRoutine) {
  object top = poly::New(Top, 1);
  object mid = pParts(top)[0];
  EXPECT_EQ(poly::GetPos(top), mid);  // Mid's polyNull answers its own receiver
  EXPECT_EQ(pVal(poly::GetPos(pParts(mid)[0])), 12);
  object slot = top;
  pType rtn = pLookUp(pGetPosPR, pGetPosNA, &slot);
  EXPECT_TRUE(pIsNull(rtn));
  EXPECT_EQ(slot, mid);
}

// A mask is registered with the operation's first form and covers every
// form: each call answers the receiver that the mask runs on.
TEST_F(Dispatch, AMaskCoversEveryFormOfItsOperation) {
  object heir = poly::New(Heir);
  object quiet = pParts(heir)[0];
  for (object r : {poly::New(Quiet), heir}) {
    object on = r == heir ? quiet : r;
    object f = nullptr;
    object b = nullptr;
    EXPECT_EQ(poly::Set(r, 5), on);
    EXPECT_EQ(poly::Set(r, "text"), on);
    EXPECT_EQ(poly::Set(r, r, r), on);
    EXPECT_EQ(poly::Acc(r), on);
    EXPECT_EQ(poly::Acc(r, &f, &b), on);
    EXPECT_EQ(poly::Add(r, "text"), on);
    EXPECT_EQ(poly::Add(r, r), on);
    EXPECT_EQ(poly::GetEl(r, 3), on);
    EXPECT_EQ(poly::GetEl(r), on);
    EXPECT_EQ(f, nullptr);  // nothing was done
  }
}

TEST_F(Dispatch, GetMorphRewritesTheCallersVariable) {
  object top = poly::New(Top, 1);
  object var = top;
  pType rtn = getMorph(pGetSzPR, pGetSzNA, &var);
  ASSERT_NE(rtn, nullptr);
  EXPECT_EQ(var, pParts(pParts(top)[0])[0]);
  EXPECT_EQ(pVal(reinterpret_cast<object (*)(object)>(rtn)(var)), 1);

  object lone = poly::New(Lone);
  object v2 = lone;
  EXPECT_EQ(getMorph(pQueryPR, pQueryNA, &v2), nullptr);  // no record: null, no error
  EXPECT_EQ(v2, lone);
  EXPECT_EQ(pErrNum, pErrOK);
  poly::Kill(lone);

  ChildResult r = runChild([] {  // a record, but no part of its owner: null, no error
    object top = poly::New(Top, 1);
    pParents(Top)[1] = Lone;  // the owner Other is no longer reachable
    object var = top;
    CHILD_CHECK(getMorph(pAccPR, pAccNA, &var) == nullptr);
    CHILD_CHECK(var == top && pErrNum == pErrOK);
  });
  EXPECT_CHILD_PASSED(r);
}

TEST_F(Dispatch, DefaultLookupsAndTheMinusOneReceiver) {
  pType dflt = pErase(memErr);
  EXPECT_EQ(DpLookUp(pQueryPR, pQueryNA, dflt, pMinusOne), dflt);
  EXPECT_EQ(CpLookUp(pNewPR, pNewNA, dflt, pMinusOne), dflt);
  // An inherited record found by DpLookUp is answered as it stands; the
  // receiver is not replaced by the owning part.
  object top = poly::New(Top, 1);
  object slot = top;
  EXPECT_EQ(DpLookUp(pQueryPR, pQueryNA, dflt, top), pLookUp(pQueryPR, pQueryNA, &slot));
  object lone = poly::New(Lone);
  EXPECT_EQ(DpLookUp(pGetNelPR, pGetNelNA, dflt, lone), dflt);
  poly::Kill(lone);
  EXPECT_EQ(CpLookUp(pNewPR, pNewNA, dflt, Top), cpFind(pNewPR, pNewNA, Top)->pRtn);
}

TEST_F(Dispatch, AnEmptyTableFindsNothing) {
  const pRcdType* none = nullptr;
  pType dflt = pErase(newQuiet);
  object lone = poly::New(Lone);
  object slot = lone;
  EXPECT_EQ(pLookUp(none, 0, &slot), pErase(memErr));  // the Err routine, for the caller to call
  EXPECT_EQ(pErrNum, pErrBADALIAS);
  pErrNum = pErrOK;
  EXPECT_EQ(DpLookUp(none, 0, dflt, lone), dflt);
  EXPECT_EQ(getMorph(none, 0, &slot), nullptr);
  EXPECT_EQ(slot, lone);
  EXPECT_EQ(CpLookUp(none, 0, dflt, pMinusOne), dflt);
  EXPECT_EQ(pErrNum, pErrOK);
  EXPECT_EQ(CpLookUp(none, 0, dflt, Lone), pErase(memErr));
  EXPECT_EQ(pErrNum, pErrBADCLASS);
  pErrNum = pErrOK;
  poly::Kill(lone);
}

TEST_F(Dispatch, NewIsNeverInherited) {
  EXPECT_NE(cpFind(pNewPR, pNewNA, Top), nullptr);
  for (int i = 0; i < pNewNA; ++i) EXPECT_EQ(pNewPR[i].owner, pNewPR[i].cls);
}

TEST_F(Dispatch, LookupsRefreshTheAccessAge) {
  object lone = poly::New(Lone);  // Kill class: unregistered, 32766
  struct Case {
    std::int16_t before, after;
  } cases[] = {{999, 1000}, {1, 1000}, {-5, 1000}, {1000, 1000}, {32766, 32766}, {32767, 32767}};
  void (*lookups[])(object) = {
      [](object r) { poly::GetSz(r); },                                   // pLookUp
      [](object r) { DpLookUp(pKillPR, pKillNA, pErase(killInst), r); },  // DpLookUp
      [](object r) { getMorph(pGetSzPR, pGetSzNA, &r); },                 // getMorph
  };
  for (auto lookup : lookups)
    for (auto c : cases) {
      pInstRec(lone)->lastAcc = c.before;
      lookup(lone);
      EXPECT_EQ(pInstRec(lone)->lastAcc, c.after) << c.before;
    }
  pInstRec(lone)->lastAcc = 32766;
  poly::Kill(lone);
}

// The fatal paths of dispatch, each in a child with its exact text.
TEST_F(Dispatch, FailuresEndWithTheirTexts) {
  struct Case {
    const char* text;
    void (*body)();
  } cases[] = {
      {"Bad Alias for polymorph function", [] { poly::Query(poly::New(Lone)); }},
      {"Bad Alias for polymorph function", [] { poly::Set(poly::New(Lone), 1); }},
      {"Bad object Instance", [] { poly::GetSz(nullptr); }},
      {"Bad object Instance",
       [] {
         object lone = poly::New(Lone);
         pInstRec(lone)->verify ^= 1;
         poly::GetSz(lone);
       }},
      {"Bad object Instance",
       [] {
         object none = nullptr;
         getMorph(pGetSzPR, pGetSzNA, &none);
       }},
      {"Bad object Instance", [] { makePart(nullptr, poly::New(Lone)); }},
      {"Bad object Instance", [] { makePart(poly::New(Lone), pNum(64)); }},
      {"Bad object Instance", [] { poly::Kill(pMinusOne, nullptr); }},
      {"Bad object Class", [] { poly::New(pClass<>{Base.h}); }},  // New takes other arguments
      {"Bad object Class", [] { poly::New(pClass<int>{pNum(64)}, 1); }},
      {"Fatal internal dataBase error",
       [] {
         object top = poly::New(Top, 1);
         pParents(Top)[1] = Lone;  // the owner Other is no longer reachable
         poly::Acc(top);
       }},
  };
  for (const Case& c : cases) {
    ChildResult r = runChild(c.body);
    EXPECT_TRUE(aborted(r)) << c.text;
    EXPECT_EQ(r.err, c.text);
  }
}

// A missing owning part is raised through Err on the whole instance: a class
// with an Err routine of its own gets it, with pErrFATALDATA set.
object broken = nullptr;

TEST_F(Dispatch, AMissingOwningPartGoesToTheClasssOwnErr) {
  ChildResult r = runChild([] {
    object top = broken = poly::New(Top, 1);
    addPFunc(
        Top, poly::opErr, +[](object self) -> object {
          std::printf("%s %d", self == broken ? "whole" : "other", static_cast<int>(pErrNum));
          std::fflush(stdout);
          std::_Exit(0);
        });
    pParents(Top)[1] = Lone;  // the owner Other is no longer reachable
    poly::Acc(top);
  });
  EXPECT_TRUE(r.exited && r.exitCode == 0) << r.err;
  EXPECT_EQ(r.out, "whole 4");
}

// Should that Err return, the lookup answers the routine found and the slot
// keeps the whole instance, which the routine then runs on.
TEST_F(Dispatch, AfterAnErrThatReturnsTheFoundRoutineRunsOnTheWhole) {
  ChildResult r = runChild([] {
    object top = poly::New(Top, 1);
    addPFunc(
        Top, poly::opErr, +[](object self) { return self; });
    pType acc = pSearch(pAccPR, pAccNA, Top)->pRtn;
    pParents(Top)[1] = Lone;  // the owner Other is no longer reachable
    object slot = top;
    CHILD_CHECK(pLookUp(pAccPR, pAccNA, &slot) == acc);
    CHILD_CHECK(slot == top && pErrNum == pErrFATALDATA);
    seen = nullptr;
    CHILD_CHECK(pVal(poly::Acc(top)) == 3 && seen == top);
  });
  EXPECT_CHILD_PASSED(r);
}

TEST_F(Dispatch, PLookUpAnswersTheErrRoutineForAMissingRecord) {
  ChildResult r = runChild([] {
    object lone = poly::New(Lone);
    object slot = lone;
    pType rtn = pLookUp(pQueryPR, pQueryNA, &slot);
    if (rtn != pErase(memErr) || pErrNum != pErrBADALIAS) std::exit(3);
    reinterpret_cast<object (*)(object)>(rtn)(slot);
  });
  EXPECT_TRUE(aborted(r));
  EXPECT_EQ(r.err, "Bad Alias for polymorph function");
}

// The dispatch cache answers a repeated call as the search did: the same
// record, the same part, the same failures, and nothing stale after a change.
class DispatchCache : public Dispatch {};

object answerTag(object self) {
  seen = self;
  return pNum(77);
}

TEST_F(DispatchCache, RepeatedCallsRunOnTheSamePartsOfEachInstance) {
  object a = poly::New(Top, 1);
  object b = poly::New(Top, 2);
  for (int round = 0; round < 3; ++round)
    for (object top : {a, b}) {
      seen = nullptr;
      EXPECT_EQ(pVal(poly::GetSz(top)), 1);
      EXPECT_EQ(seen, pParts(pParts(top)[0])[0]);  // two steps down
      EXPECT_EQ(pVal(poly::Acc(top)), 3);
      EXPECT_EQ(seen, pParts(top)[1]);  // one step, the second parent
      object var = top;
      ASSERT_NE(getMorph(pGetSzPR, pGetSzNA, &var), nullptr);
      EXPECT_EQ(var, pParts(pParts(top)[0])[0]);
    }
}

TEST_F(DispatchCache, ARecordAddedLaterIsFound) {
  static pClass<> late;
  poly::New(pMinusOne, 0, 0, &late.h, {});
  object x = nullptr;
  makeInst(late, &x);
  makePerm(x);
  object var = x;
  EXPECT_EQ(getMorph(pToCharPR, pToCharNA, &var), nullptr);  // kept as "none"
  EXPECT_EQ(DpLookUp(pToCharPR, pToCharNA, pErase(memErr), x), pErase(memErr));
  addPFunc(late, poly::opToChar, answerTag);
  EXPECT_EQ(getMorph(pToCharPR, pToCharNA, &var), pErase(answerTag));
  EXPECT_EQ(pVal(poly::ToChar(x)), 77);
  EXPECT_EQ(seen, x);
}

TEST_F(DispatchCache, ATableMadeByHandIsSearchedEveryTime) {
  object lone = poly::New(Lone);
  std::vector<pRcdType> t{{Lone, Lone, pErase(answerTag), nullptr}};
  object slot = lone;
  EXPECT_EQ(pLookUp(t.data(), 1, &slot), pErase(answerTag));
  t[0].pRtn = pErase(memErr);
  EXPECT_EQ(pLookUp(t.data(), 1, &slot), pErase(memErr));
  poly::Kill(lone);
}

TEST_F(DispatchCache, AShorterCountIsAnotherSearch) {
  object lone = poly::New(Lone);
  object slot = lone;
  pType full = pLookUp(pGetSzPR, pGetSzNA, &slot);
  EXPECT_NE(full, pErase(memErr));
  EXPECT_EQ(pLookUp(pGetSzPR, 0, &slot), pErase(memErr));  // the Err routine
  EXPECT_EQ(pErrNum, pErrBADALIAS);
  pErrNum = pErrOK;
  EXPECT_EQ(pLookUp(pGetSzPR, pGetSzNA, &slot), full);
  poly::Kill(lone);
}

// A path kept for a class is checked at each use: a parent list or a part
// that no longer leads to the owner takes the search, which fails as before.
TEST_F(DispatchCache, APathThatNoLongerHoldsFailsAsTheSearchDoes) {
  struct Case {
    const char* text;
    object (*call)(object);
    void (*spoil)(object top);  // between a first call, which is kept, and a second
  } cases[] = {
      {"Fatal internal dataBase error", poly::Acc, [](object) { pParents(Top)[1] = Lone; }},
      {"Fatal internal dataBase error", poly::Acc, [](object top) { pParts(top)[1] = nullptr; }},
      {"Fatal internal dataBase error", poly::Query, [](object) { pParents(Top)[0] = Lone; }},
      {"Bad object Instance", poly::GetSz, [](object top) { pInstRec(top)->verify ^= 1; }},
      // Two steps down: the middle part's class, its parent list, the last part.
      {"Fatal internal dataBase error", poly::GetSz,
       [](object top) { pInstRec(pParts(top)[0])->cls = Lone; }},
      {"Fatal internal dataBase error", poly::GetSz, [](object) { pParents(Mid)[0] = Lone; }},
      {"Fatal internal dataBase error", poly::GetSz,
       [](object top) { pParts(pParts(top)[0])[0] = nullptr; }},
  };
  for (const Case& c : cases) {
    ChildResult r = runChild([&c] {
      object top = poly::New(Top, 1);
      c.call(top);
      c.spoil(top);
      c.call(top);
    });
    EXPECT_TRUE(aborted(r)) << c.text;
    EXPECT_EQ(r.err, c.text);
  }
}

// Below the direct parts the search follows the parts' own classes: a
// receiver's parent list that names another class for the middle part's
// slot still leads, through that part, to the same grandparent part.
TEST_F(DispatchCache, TwoStepsDownFollowThePartsOwnClasses) {
  ChildResult r = runChild([] {
    object top = poly::New(Top, 1);
    object grand = pParts(pParts(top)[0])[0];
    for (int round = 0; round < 2; ++round) {
      seen = nullptr;
      if (pVal(poly::GetSz(top)) != 1 || seen != grand) std::exit(3);
      pParents(Top)[0] = Lone;  // the second round: the search still finds Base below
    }
    std::exit(0);
  });
  EXPECT_TRUE(r.exited && r.exitCode == 0) << r.err;
}

// An empty part slot holds no parts: the searches pass it over instead of
// reading through it, and a routine whose owner sat there has no part to run on.
TEST_F(Dispatch, AnEmptyPartSlotIsPassedOver) {
  ChildResult r = runChild([] {
    object top = poly::New(Top, 1);
    object base = pParts(pParts(top)[0])[0];
    pParts(top)[1] = nullptr;  // as a New leaves it that goes on after a refused part
    pCacheClear();             // the full search, not a path kept before
    CHILD_CHECK(getAinst(Base, top) == base && rcsAinst(Lone, top) == nullptr);
    seen = nullptr;
    CHILD_CHECK(pVal(poly::GetSz(top)) == 1 && seen == base);
    poly::Acc(top);  // Other's routine
  });
  EXPECT_TRUE(aborted(r)) << "signal " << r.signal << ": " << r.err;
  EXPECT_EQ(r.err, "Fatal internal dataBase error");
}

// An instance with an empty slot finds its owner through another parent;
// the cache must not keep that detour as its class's path, or every other
// instance of the class would run the routine on the other parent's part.
// The slot emptied: Right's own, or Right's Gr part.
TEST_F(DispatchCache, ADetourPastAnEmptySlotIsNotKeptForTheClass) {
  installDiamond();
  object whole = poly::New(Both);
  object viaRight = pParts(pParts(whole)[1])[0];
  object gapped = poly::New(Both);
  object viaLeft = pParts(pParts(gapped)[0])[0];
  for (object* slot : {&pParts(gapped)[1], &pParts(pParts(gapped)[1])[0]}) {
    object kept = *slot;
    *slot = nullptr;  // as a New leaves it that goes on after a refused part
    for (object first : {gapped, whole}) {
      pCacheClear();
      poly::Used(first);  // the full search, its path kept (or not)
      for (int round = 0; round < 2; ++round) {
        seen = nullptr;
        poly::Used(gapped);
        EXPECT_EQ(seen, viaLeft) << "past the empty slot";
        seen = nullptr;
        poly::Used(whole);
        EXPECT_EQ(seen, viaRight) << "first " << (first == whole ? "whole" : "gapped");
        object var = whole;
        getMorph(pUsedPR, pUsedNA, &var);
        EXPECT_EQ(var, viaRight);
      }
    }
    *slot = kept;
  }
}

// Deep(Top): its GetSz lies three steps down (Top, Mid, Base), past the
// paths the cache keeps.
pClass<> Deep;

object newDeep(object instance) {
  pNewScope scope(Deep);
  makeInst(Deep, &instance);
  if (!poly::New(Top, 7)) return unmakeInst(instance);
  return instance;
}

void installDeep() {
  if (Deep.h) return;
  poly::New(pMinusOne, 0, 0, &Deep.h, {Top});
  addPNew(Deep, newDeep);
  rcsAlias(Deep, Deep);
}

// The cache's answer (pCacheAnswer, what every call tries first) against the
// full search, for the receiver's own routine and for owners one, two and
// three steps down: the same record and the same part, for every instance of
// the class; no answer for a count the entry was not filled with, nor for a
// receiver of another class; none kept for three steps, which the search
// answers at every call.
TEST_F(DispatchCache, AnswersAsTheFullSearchOwnAndOneTwoAndThreeStepsDown) {
  installDeep();
  object tops[] = {poly::New(Top, 1), poly::New(Top, 2)};
  object deeps[] = {poly::New(Deep), poly::New(Deep)};
  object lone = poly::New(Lone);
  for (object x : {tops[0], tops[1], deeps[0], deeps[1], lone}) makePerm(x);
  struct Case {
    const char* what;
    object* receivers;  // two instances of one class
    pRcdType* const* PR;
    const std::int16_t* NA;
    bool kept;  // the cache answers after the first call
  } cases[] = {
      {"GetNel on Top, own", tops, &pGetNelPR, &pGetNelNA, true},
      {"Query on Top, first parent", tops, &pQueryPR, &pQueryNA, true},
      {"Acc on Top, second parent", tops, &pAccPR, &pAccNA, true},
      {"GetSz on Top, two steps", tops, &pGetSzPR, &pGetSzNA, true},
      {"GetNel on Deep, one step", deeps, &pGetNelPR, &pGetNelNA, true},
      {"Query on Deep, two steps", deeps, &pQueryPR, &pQueryNA, true},
      {"Look on Deep, two steps to the second part", deeps, &pLookPR, &pLookNA, true},
      {"GetSz on Deep, three steps", deeps, &pGetSzPR, &pGetSzNA, false},
  };
  for (const Case& c : cases) {
    pCacheClear();
    for (int round = 0; round < 3; ++round)
      for (int k = 0; k < 2; ++k) {
        object r = c.receivers[k];
        object cls = pInstRec(r)->cls;
        const pRcdType* e = pSearch(*c.PR, *c.NA, cls);
        ASSERT_NE(e, nullptr) << c.what;
        object part = e->owner == cls ? r : pOwnerPart(r, e->owner);
        ASSERT_NE(part, nullptr) << c.what;
        object self = r;
        const pRcdType* a = pCacheAnswer(*c.PR, *c.NA, r, &self);
        if (round == 0 && k == 0) {
          EXPECT_EQ(a, nullptr) << c.what << ": nothing kept yet";
        } else if (c.kept) {
          ASSERT_NE(a, nullptr) << c.what << ", round " << round;
          EXPECT_TRUE(a->cls == e->cls && a->owner == e->owner && a->pRtn == e->pRtn &&
                      a->sig == e->sig)
              << c.what;
          EXPECT_EQ(self, part) << c.what << ", instance " << k;
        } else {
          EXPECT_EQ(a, nullptr) << c.what << ": no path kept";
        }
        self = r;
        EXPECT_EQ(pCacheAnswer(*c.PR, static_cast<std::int16_t>(*c.NA - 1), r, &self), nullptr)
            << c.what << ": a shorter count";
        self = lone;
        const pRcdType* other = pCacheAnswer(*c.PR, *c.NA, lone, &self);
        EXPECT_TRUE(!other || (other->cls == Lone.h && self == lone)) << c.what << " on a Lone";
        // The full lookup, which fills the cache on the first call.
        self = r;
        const pRcdType* f = pFind(*c.PR, *c.NA, &self);
        ASSERT_NE(f, nullptr) << c.what;
        EXPECT_EQ(f->pRtn, e->pRtn) << c.what;
        EXPECT_EQ(self, part) << c.what << " by pFind";
      }
  }
  for (object x : {tops[0], tops[1], deeps[0], deeps[1], lone}) poly::Kill(x);
}

}  // namespace

namespace {

// Heard is Lone's twin with an Err routine of its own, which notes its
// receiver and the error number it was raised with and answers a tag.
pClass<> Heard;
object heardErr = nullptr;
int heardNum = -1;

object heardErrRtn(object self) {
  heardErr = self;
  heardNum = pErrNum;
  return pNum(55);
}

void installHeard() {
  if (Heard.h) return;
  poly::New(pMinusOne, 0, 0, &Heard.h, {});
  addPNew(Heard, newOf<Heard>);
  addPFunc(Heard, poly::opErr, heardErrRtn);
  rcsAlias(Heard, Heard);
}

// A class with an Err routine of its own hears of an operation it has no
// routine for: pLookUp answers that Err routine (the slot keeping the
// receiver), and a call answers what the routine answers.
TEST_F(Dispatch, AMissingRecordGoesToTheClasssOwnErr) {
  ChildResult r = runChild([] {
    installHeard();
    object x = poly::New(Heard);
    object slot = x;
    CHILD_CHECK(pLookUp(pQueryPR, pQueryNA, &slot) == pErase(heardErrRtn));
    CHILD_CHECK(slot == x && pErrNum == pErrBADALIAS);
    pErrNum = pErrOK;
    CHILD_CHECK(pVal(poly::Query(x)) == 55);
    CHILD_CHECK(heardErr == x && heardNum == pErrBADALIAS);
    // Err itself, raised by a routine: the class's own answer is the call's.
    pErrNum = pErrFATALDATA;
    heardErr = nullptr;
    CHILD_CHECK(pVal(poly::Err(x)) == 55 && heardErr == x && heardNum == pErrFATALDATA);
  });
  EXPECT_CHILD_PASSED(r);
}

// Memory exhaustion in a creation goes to memErr itself, not through Err:
// the class's own Err routine hears nothing, and the emergency passes free
// what the creation needs.
TEST_F(Dispatch, ExhaustionInACreationBypassesTheClasssOwnErr) {
  ChildResult r = runChild([] {
    installHeard();
    for (int i = 0; i < 20; ++i) poly::New(Base, i);
    heapSetBudget(heapInUse());
    heardErr = nullptr;
    object x = poly::New(Heard);
    CHILD_CHECK(pAlive(x) && heardErr == nullptr && pErrNum == pErrOK);
    CHILD_CHECK(pCollectCounts.emergencyPasses > 0);
  });
  EXPECT_CHILD_PASSED(r);
}

// The lookups that find no record and answer a default (DpLookUp) or null
// (getMorph) leave the error number as they found it.
TEST_F(Dispatch, LookupsWithoutARecordLeaveTheErrorNumber) {
  object lone = poly::New(Lone);
  pType dflt = pErase(memErr);
  for (pErrType before : {pErrOK, pErrFATALDATA, pErrBADCLASS}) {
    pErrNum = before;
    EXPECT_EQ(DpLookUp(pGetNelPR, pGetNelNA, dflt, lone), dflt);
    EXPECT_EQ(DpLookUp(nullptr, 0, dflt, lone), dflt);
    object var = lone;
    EXPECT_EQ(getMorph(pGetNelPR, pGetNelNA, &var), nullptr);
    EXPECT_EQ(var, lone);
    EXPECT_EQ(pErrNum, before);
  }
  pErrNum = pErrOK;
  poly::Kill(lone);
}

// A class that registers no New of its own (its parent's is never
// inherited) has no record in the New table: New on it is a bad class.
TEST_F(Dispatch, NewOnAClassWithoutANewOfItsOwnIsABadClass) {
  ChildResult r = runChild([] {
    static pClass<int> noNew;
    poly::New(pMinusOne, 0, 0, &noNew.h, {Base});
    rcsAlias(noNew, noNew);
    CHILD_CHECK(cpFind(pNewPR, pNewNA, noNew) == nullptr);
    CHILD_CHECK(CpLookUp(pNewPR, pNewNA, nullptr, noNew) == pErase(memErr));
    CHILD_CHECK(pErrNum == pErrBADCLASS);
    pErrNum = pErrOK;
    poly::New(noNew, 1);
  });
  EXPECT_TRUE(aborted(r));
  EXPECT_EQ(r.err, "Bad object Class");
}

}  // namespace
