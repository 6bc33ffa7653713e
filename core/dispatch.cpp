// Polymorphic dispatch: table search, instance check, part resolution, the lookups.
#include "core/dispatch.h"

#include "core/error.h"
#include "core/instance.h"
#include "core/ops.h"

int objCmp(const void* elem1, const void* elem2) {
  auto a = reinterpret_cast<std::intptr_t>(*static_cast<const object*>(elem1));
  auto b = reinterpret_cast<std::intptr_t>(*static_cast<const object*>(elem2));
  return a > b ? 1 : (a < b ? -1 : 0);
}

const pRcdType* pSearch(const pRcdType* pRoot, std::int16_t NAlias, object key) {
  int count = NAlias;
  int index = count / 2;
  int step = count / 2;
  int lastMove = 0;  // the previous move, to stop once a unit step turns back
  while (index >= 0 && index < count) {
    step = step / 2 > 0 ? step / 2 : 1;
    int c = objCmp(&pRoot[index].cls, &key);
    if (c == 0) return &pRoot[index];
    int move = c > 0 ? -step : step;
    // Two unit moves in opposite directions: the key lies between two
    // neighbouring records and is not in the table.
    if (step == 1 && lastMove == -move) return nullptr;
    lastMove = move;
    index += move;
  }
  return nullptr;
}

bool pIsInstance(object inst) {
  if (!inst) return false;
  auto low = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(inst));
  return pInstRec(inst)->verify == static_cast<std::uint16_t>(~low);
}

void pCheckInst(object inst) {
  if (!pIsInstance(inst)) {
    pErrNum = pErrBADINSTANCE;
    memErr(inst);
  }
  instType* rec = pInstRec(inst);
  if (rec->lastAcc < 1000) rec->lastAcc = 1000;
}

namespace {

// The part of r that belongs to `owner`: a direct part first (the last
// parent first), then one reached through the parts' own parts.
object ownerPart(object r, object owner) {
  object cls = pInstRec(r)->cls;
  int n = pClassRec(cls)->numPar;
  object* parents = pParents(cls);
  object* parts = pParts(r);
  for (int i = n - 1; i >= 0; --i)
    if (parents[i] == owner) return parts[i];
  for (int i = n - 1; i >= 0; --i)
    if (object p = rcsAinst(owner, parts[i])) return p;
  return nullptr;
}

}  // namespace

const pRcdType* pFind(const pRcdType* pRoot, std::int16_t NAlias, object* slot) {
  object r = *slot;
  pCheckInst(r);
  object cls = pInstRec(r)->cls;
  const pRcdType* e = pSearch(pRoot, NAlias, cls);
  if (!e) {
    pErrNum = pErrBADALIAS;
    return nullptr;
  }
  if (e->owner == cls) return e;
  if (object part = ownerPart(r, e->owner)) {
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

const pRcdType* cpFind(const pRcdType* pRoot, std::int16_t NAlias, object cls) {
  return pSearch(pRoot, NAlias, cls);
}

pType CpLookUp(const pRcdType* pRoot, std::int16_t NAlias, pType baseRtn, object receiver) {
  if (receiver == pMinusOne) return baseRtn;
  if (const pRcdType* e = cpFind(pRoot, NAlias, receiver)) return e->pRtn;
  pErrNum = pErrBADCLASS;
  return pErase(memErr);
}

pType DpLookUp(const pRcdType* pRoot, std::int16_t NAlias, pType dfltRtn, object receiver) {
  if (receiver == pMinusOne) return dfltRtn;
  pCheckInst(receiver);
  const pRcdType* e = pSearch(pRoot, NAlias, pInstRec(receiver)->cls);
  return e ? e->pRtn : dfltRtn;
}

const pRcdType* morphFind(const pRcdType* pRoot, std::int16_t NAlias, object* instance) {
  object r = *instance;
  pCheckInst(r);
  object cls = pInstRec(r)->cls;
  const pRcdType* e = pSearch(pRoot, NAlias, cls);
  if (!e) return nullptr;
  if (e->owner == cls) return e;
  object part = ownerPart(r, e->owner);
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
