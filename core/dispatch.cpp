// Polymorphic dispatch: table search, instance check, part resolution, the lookups.
#include "core/dispatch.h"

#include <cstdlib>

#include "core/error.h"
#include "core/instance.h"
#include "core/ops.h"

int objCmp(const void* elem1, const void* elem2) {
  auto a = reinterpret_cast<std::intptr_t>(*static_cast<const object*>(elem1));
  auto b = reinterpret_cast<std::intptr_t>(*static_cast<const object*>(elem2));
  return a > b ? 1 : (a < b ? -1 : 0);
}

void pBadInstance(object inst) {
  pErrNum = pErrBADINSTANCE;
  memErr(inst);
  std::abort();  // memErr returns only for memory exhaustion
}

object pDeepPart(object r, object owner) {
  object* parts = pParts(r);
  for (int i = pClassRec(pInstRec(r)->cls)->numPar - 1; i >= 0; --i)
    if (object p = rcsAinst(owner, parts[i])) return p;
  return nullptr;
}

const pRcdType* pFindSlow(const pRcdType* pRoot, std::int16_t NAlias, object* slot) {
  object r = *slot;
  pCheckInst(r);
  object cls = pInstRec(r)->cls;
  const pRcdType* e = pSearch(pRoot, NAlias, cls);
  if (!e) {
    pErrNum = pErrBADALIAS;
    return nullptr;
  }
  if (e->owner == cls) return e;
  if (object part = pOwnerPart(r, e->owner)) {
    *slot = part;
    return e;
  }
  pErrNum = pErrFATALDATA;
  poly::Err(r);
  return e;
}

pType pLookUp(const pRcdType* pRoot, std::int16_t NAlias, object* slot) {
  if (const pRcdType* e = pFind(pRoot, NAlias, slot)) return e->pRtn;
  return DpLookUp(pErrPR, pErrNA, pErase(memErr), *slot);
}

pType CpLookUp(const pRcdType* pRoot, std::int16_t NAlias, pType baseRtn, object receiver) {
  if (receiver == pMinusOne) return baseRtn;
  if (const pRcdType* e = cpFind(pRoot, NAlias, receiver)) return e->pRtn;
  pErrNum = pErrBADCLASS;
  return pErase(memErr);
}

const pRcdType* morphFind(const pRcdType* pRoot, std::int16_t NAlias, object* instance) {
  object r = *instance;
  pCheckInst(r);
  object cls = pInstRec(r)->cls;
  const pRcdType* e = pSearch(pRoot, NAlias, cls);
  if (!e) return nullptr;
  if (e->owner == cls) return e;
  object part = pOwnerPart(r, e->owner);
  if (!part) return nullptr;
  *instance = part;
  return e;
}

pType getMorph(const pRcdType* pRoot, std::int16_t NAlias, object* instance) {
  const pRcdType* e = morphFind(pRoot, NAlias, instance);
  return e ? e->pRtn : nullptr;
}

namespace {
// The polyNull instantiations in use, so that a routine can be named as such.
constexpr int maxNulls = 32;
pType nulls[maxNulls];
int numNulls = 0;
}  // namespace

void pNoteNull(pType rtn) {
  if (pIsNull(rtn) || numNulls == maxNulls) return;
  nulls[numNulls++] = rtn;
}

bool pIsNull(pType rtn) {
  for (int i = 0; i < numNulls; ++i)
    if (nulls[i] == rtn) return true;
  return false;
}
