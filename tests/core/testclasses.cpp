// Small test-only classes for the core.
#include "tests/core/testclasses.h"

// Builds a small class tree by hand, with routines that each answer a distinct number, so a test
// can tell which one ran and, from seen, on which part. installTestClasses registers parents
// before heirs, since an heir's record is made from their handles. After that, each New routine
// sets its own tag and creates its parents' parts while its scope is open.
pClass<int> Base;
pClass<int> Mid;
pClass<int> Other;
pClass<int> Top;
pClass<> Lone;
object seen = nullptr;

namespace {

object tagged(object self, int tag) {
  seen = self;
  return pNum(tag);
}

object baseGetSz(object self) { return tagged(self, 1); }
object baseStat(object self) { return tagged(self, 11); }
object baseGetPos(object self) { return tagged(self, 12); }
object midQuery(object self) { return tagged(self, 2); }
object otherAcc(object self) { return tagged(self, 3); }
object otherStat(object self) { return tagged(self, 31); }
object otherLook(object self) { return tagged(self, 32); }
object topGetNel(object self) { return tagged(self, 4); }
object loneGetSz(object self) { return tagged(self, 5); }
// Having a Kill routine keeps Lone instances out of the collector's registry. After the release,
// seen is only a handle to compare.
object loneKill(object self) {
  seen = self;
  return poly::Kill(pMinusOne, self);
}

object newBase(object instance, int tag) {
  pNewScope scope(Base);
  static_cast<TestVars*>(makeInst(Base, &instance))->tag = tag;
  return instance;
}

object newMid(object instance, int tag) {
  pNewScope scope(Mid);
  static_cast<TestVars*>(makeInst(Mid, &instance))->tag = tag;
  poly::New(Base, tag + 1);
  return instance;
}

object newOther(object instance, int tag) {
  pNewScope scope(Other);
  static_cast<TestVars*>(makeInst(Other, &instance))->tag = tag;
  return instance;
}

object newTop(object instance, int tag) {
  pNewScope scope(Top);
  static_cast<TestVars*>(makeInst(Top, &instance))->tag = tag;
  // Parts are made in the order the parents were installed. With tag 1, Mid gets 11, its Base part
  // 12 and Other 21.
  poly::New(Mid, tag + 10);
  poly::New(Other, tag + 20);
  return instance;
}

object newLone(object instance) {
  pNewScope scope(Lone);
  makeInst(Lone, &instance);
  return instance;
}

}  // namespace

void installTestClasses() {
  // Base is the first class made, so a set handle means an earlier call has run and nothing is
  // registered twice.
  if (Base.h) return;
  poly::New(pMinusOne, 0, sizeof(TestVars), &Base.h, {});
  addPNew(Base, newBase);
  addPFunc(Base, poly::opGetSz, baseGetSz);
  addPFunc(Base, poly::opStat, baseStat);
  addPFunc(Base, poly::opGetPos, baseGetPos);
  rcsAlias(Base, Base);

  poly::New(pMinusOne, 0, sizeof(TestVars), &Mid.h, {Base});
  addPNew(Mid, newMid);
  addPFunc(Mid, poly::opQuery, midQuery);
  // Without this mask a Mid would answer GetPos through its Base part.
  addPNull(Mid, poly::opGetPos);
  rcsAlias(Mid, Mid);

  poly::New(pMinusOne, 0, sizeof(TestVars), &Other.h, {});
  addPNew(Other, newOther);
  addPFunc(Other, poly::opAcc, otherAcc);
  addPFunc(Other, poly::opStat, otherStat);
  addPFunc(Other, poly::opLook, otherLook);
  rcsAlias(Other, Other);

  poly::New(pMinusOne, 0, sizeof(TestVars), &Top.h, {Mid, Other});
  addPNew(Top, newTop);
  addPFunc(Top, poly::opGetNel, topGetNel);
  rcsAlias(Top, Top);

  poly::New(pMinusOne, 0, 0, &Lone.h, {});
  addPNew(Lone, newLone);
  addPFunc(Lone, poly::opKill, loneKill);
  addPFunc(Lone, poly::opGetSz, loneGetSz);
  rcsAlias(Lone, Lone);
}
