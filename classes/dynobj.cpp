// Dynamic block Dyn: variable-size instances, their bytes, and resizing by replacement.
#include "classes/dynobj.h"

#include <algorithm>
#include <cstring>

#include "classes/dynobj_internal.h"

pClass<std::uint16_t> Dyn;

namespace {

using Parents = DynParents;
using InstVars = DynVars;

InstVars* vars(object self) { return dynVars(self); }

char* bytes(InstVars* iv) { return dynBytes(iv); }

}  // namespace

object dynNew(object instance, std::uint16_t size) {
  // A wrapped record size would give a block smaller than sz says.
  if (size > dynMaxSize) return nullptr;
  pNewScope scope(Dyn);
  // The record size is per call: makeInst reads it from the class record.
  pClassRec(Dyn)->ivSize = static_cast<std::uint16_t>(size + sizeof(InstVars));
  auto* iv = static_cast<InstVars*>(makeInst(Dyn, &instance));
  iv->sz = size;
  return instance;
}

namespace {

object Acc(object self) { return pObj(bytes(vars(self))); }

object GetSz(object self) { return pNum(vars(self)->sz); }

object ReSz(object self, std::uint16_t newSize) {
  // An emergency collection while newDyn is made must spare the receiver
  // (or the whole it is a part of): its bytes are copied afterwards.
  pHold keep(self);
  object newDyn = poly::New(Dyn, newSize);
  if (!newDyn) return nullptr;
  object part = getAinst(Dyn, newDyn);
  if (!part) {
    pErrNum = pErrFATALDATA;
    poly::Err(self);
    return nullptr;
  }
  InstVars* from = vars(self);
  InstVars* to = vars(part);
  std::memcpy(bytes(to), bytes(from), std::min(from->sz, to->sz));
  return makePart(self, newDyn);
}

}  // namespace

void Dyn_Install() {
  pInstallClass(Dyn, "Dyn", 0, sizeof(InstVars), Parents{}, dynNew, [] {
    addPFunc(Dyn, poly::opAcc, Acc);
    addPFunc(Dyn, poly::opReSz, ReSz);
    addPFunc(Dyn, poly::opGetSz, GetSz);
  });
}
