// The Kill answer a class record keeps (pHasKill's stamp) against the table search it stands
// for: creations, Kill and makePerm of classes with and without a Kill routine, heirs of one,
// two and three parents, a table put in place by hand, and the stamps running out.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/collector_internal.h"
#include "core/poly.h"
#include "tests/core/testclasses.h"
#include "tests/support/child.h"
#include "tests/support/collector_state.h"

namespace {

// Trio(Base, Mid, Other) has no Kill routine; Heir(Lone) inherits Lone's.
pClass<> Trio;
pClass<> Heir;

object newTrio(object instance) {
  pNewScope scope(Trio);
  makeInst(Trio, &instance);
  poly::New(Base, 1);
  poly::New(Mid, 2);
  poly::New(Other, 3);
  return instance;
}

object newHeir(object instance) {
  pNewScope scope(Heir);
  makeInst(Heir, &instance);
  poly::New(Lone);
  return instance;
}

void installAll() {
  installTestClasses();
  pInstallClass(Trio, "Trio", 0, 0, {Base, Mid, Other}, newTrio, [] {});
  pInstallClass(Heir, "Heir", 0, 0, {Lone}, newHeir, [] {});
}

// The general path: the table's own search.
bool searched(object cls) { return pSearch(pKillPR, pKillNA, cls) != nullptr; }

object (*const makers[])() = {
    [] { return poly::New(Base, 1); }, [] { return poly::New(Mid, 1); },
    [] { return poly::New(Top, 1); },  [] { return poly::New(Trio); },
    [] { return poly::New(Lone); },    [] { return poly::New(Heir); },
};

// For every class, asked before its record has an answer and after: the same answer as the
// search, a creation registered exactly when there is none, and Kill doing what the search's
// routine (or the default) does: a registered instance waits for its visit, then goes with
// all its parts; one with a Kill routine runs it on the part that owns it.
TEST(KillKnown, EveryClassAnswersAsTheSearch) {
  EXPECT_CHILD_PASSED(runChild([] {
    installAll();
    for (auto make : makers) {
      for (int round = 0; round < 2; ++round) {
        object inst = make();
        object cls = pInstRec(inst)->cls;
        bool kill = searched(cls);
        CHILD_CHECK(pHasKill(cls) == kill && pHasKill(cls) == kill);
        CHILD_CHECK(pKnownNoKill(cls) == !kill);
        CHILD_CHECK(pInstRec(inst)->lastAcc == (kill ? pAccUnlisted : pAccFresh));
        seen = nullptr;
        object part = cls == Heir ? pParts(inst)[0] : nullptr;
        poly::Kill(inst);
        if (kill) {
          CHILD_CHECK(seen == (part ? part : inst) && !pIsInstance(inst));
          continue;
        }
        CHILD_CHECK(pIsInstance(inst) && pInstRec(inst)->lastAcc == 0);
        object first = pClassRec(cls)->numPar ? pParts(inst)[0] : nullptr;
        ErrMem = 1;
        garbage();
        CHILD_CHECK(!pIsInstance(inst) && (!first || !pIsInstance(first)));
      }
    }
  }));
}

int handKills = 0;
object handKill(object self) {
  ++handKills;
  return poly::Kill(pMinusOne, self);
}

// A Kill table put in place by hand, with a record for Base: the answer Base's record keeps
// for the real table does not hold for it, in creation, makePerm and Kill; back on the real
// table, Base has no Kill routine again.
TEST(KillKnown, ATableInPlaceByHandIsSearched) {
  EXPECT_CHILD_PASSED(runChild([] {
    installAll();
    poly::New(Base, 1);
    CHILD_CHECK(pKnownNoKill(Base));
    pRcdType hand[] = {{Base, Base, pErase(handKill), &pSigTag<object(object)>}};
    pRcdType* real = pKillPR;
    std::int16_t realNA = pKillNA;
    pKillPR = hand;
    pKillNA = 1;
    CHILD_CHECK(!pKnownNoKill(Base));
    object b = poly::New(Base, 2);
    CHILD_CHECK(pInstRec(b)->lastAcc == pAccUnlisted && pHasKill(Base));
    poly::Kill(b);
    CHILD_CHECK(handKills == 1 && !pIsInstance(b));
    CHILD_CHECK(!pHasKill(Mid) && pKnownNoKill(Mid));  // an answer for the hand table
    pKillPR = real;
    pKillNA = realNA;
    CHILD_CHECK(!pKnownNoKill(Mid));  // ... says nothing of the real one
    object again = poly::New(Base, 3);
    CHILD_CHECK(pInstRec(again)->lastAcc == pAccFresh && !pHasKill(Base));
    makePerm(again);
    CHILD_CHECK(pInstRec(again)->lastAcc == pAccPermanent && handKills == 1);
  }));
}

// Once the stamps run out no record keeps an answer: every question is searched, and answered
// as before; a change of the tables does not bring the stamps back.
TEST(KillKnown, SpentStampsLeaveEveryAnswerToTheSearch) {
  EXPECT_CHILD_PASSED(runChild([] {
    installAll();
    poly::New(Base, 1);
    pClassStamp = UINT32_MAX;  // the last stamp
    pMoveClassStamp();
    CHILD_CHECK(pClassStamp == pStampsSpent);
    for (object cls : {Base.h, Trio.h, Heir.h}) {
      CHILD_CHECK(pHasKill(cls) == searched(cls) && !pKnownNoKill(cls));
      CHILD_CHECK(pClassRec(cls)->killStamp != pClassStamp);
    }
    CHILD_CHECK(pInstRec(poly::New(Trio))->lastAcc == pAccFresh);
    CHILD_CHECK(pInstRec(poly::New(Heir))->lastAcc == pAccUnlisted);
    static pClass<> late;
    pInstallClass(late, "Late", 0, 0, {}, newTrio, [] {});  // moves the epoch on
    CHILD_CHECK(pClassStamp == pStampsSpent && !pKnownNoKill(Base));
  }));
}

}  // namespace
