// Polymorphic dispatch: table search, instance check, part resolution, the lookups.
#include "core/dispatch.h"

#include "core/error.h"
#include "core/optables.h"

int objCmp(const void* elem1, const void* elem2) {
  auto a = reinterpret_cast<std::intptr_t>(*static_cast<const object*>(elem1));
  auto b = reinterpret_cast<std::intptr_t>(*static_cast<const object*>(elem2));
  return a > b ? 1 : (a < b ? -1 : 0);
}

void pBadInstance(object) {
  pErrNum = pErrBADINSTANCE;
  pErrAbort();
}

object rcsAinst(object aClass, object instance) {
  object cls = pInstRec(instance)->cls;
  for (int i = pClassRec(cls)->numPar - 1; i >= 0; --i) {
    object part = pParts(instance)[i];
    if (pParents(cls)[i] == aClass) return part;
    if (object p = rcsAinst(aClass, part)) return p;
  }
  return nullptr;
}

object pDeepPart(object r, object owner) {
  object* parts = pParts(r);
  for (int i = pClassRec(pInstRec(r)->cls)->numPar - 1; i >= 0; --i)
    if (object p = rcsAinst(owner, parts[i])) return p;
  return nullptr;
}

namespace {
// Err on r for an error the dispatch itself found: the class's own Err
// routine, or what the default one does with any error but pErrOUTOFMEM.
void raiseErr(object r) {
  if (pType own = DpLookUp(pErrPR, pErrNA, nullptr, r))
    reinterpret_cast<object (*)(object)>(own)(r);
  else
    pErrAbort();
}
}  // namespace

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
  raiseErr(r);
  return e;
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
