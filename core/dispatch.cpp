// Polymorphic dispatch: instance check, part resolution, the lookups, the no-op routines.
#include "core/dispatch.h"

#include "core/dispatch_internal.h"
#include "core/error.h"
#include "core/optables.h"

int objCmp(const void* elem1, const void* elem2) {
  auto a = reinterpret_cast<std::intptr_t>(*static_cast<const object*>(elem1));
  auto b = reinterpret_cast<std::intptr_t>(*static_cast<const object*>(elem2));
  return a > b ? 1 : (a < b ? -1 : 0);
}

void pBadInstance(object inst, const pRcdType* pRoot) {
  // The table names the operation; without one (or with an empty table),
  // what a caller noted for this receiver stands.
  const char* op = pRoot == pNoTable ? nullptr : pOpNameOf(pRoot);
  if (op && (pRoot || pFail.recv != inst || !pFail.op)) pFailNoteOp(op, inst);
  pFailOn(inst, true);
  pErrNum = pErrBADINSTANCE;
  pErrAbort();
}

namespace {
// Set by a search that met an empty part slot: what it found past the slot
// is a detour that the other instances of the class do not take.
bool metEmptySlot = false;
}  // namespace

object rcsAinst(object aClass, object instance) {
  // An empty part slot (left by a New that went on after its parent's New
  // refused) holds no parts.
  if (!instance) {
    metEmptySlot = true;
    return nullptr;
  }
  object cls = pInstRec(instance)->cls;
  for (int i = pClassRec(cls)->numPar - 1; i >= 0; --i) {
    object part = pParts(instance)[i];
    if (pParents(cls)[i] == aClass) {
      if (!part) metEmptySlot = true;
      return part;
    }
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
  if (pType own = DpLookUp(pErrPR, pErrNA, nullptr, r)) {
    reinterpret_cast<object (*)(object)>(own)(r);
    pFailClear();
    return;
  }
  pFailOn(r);
  pErrAbort();
}

// The part of r whose class owns record e, by the full search; the path to
// it is kept for the next call, unless the search met an empty slot. Null
// when there is none.
object ownerPart(const pRcdType* pRoot, std::int16_t NAlias, object r, const pRcdType* e) {
  metEmptySlot = false;
  object part = pOwnerPart(r, e->owner);
  if (!part) return nullptr;
  if (metEmptySlot) return part;  // no path for the class: searched again next time
  if (pCacheEnt* c = pCacheFind(pRoot, NAlias, pInstRec(r)->cls)) pCacheNotePath(c, r, part);
  return part;
}

}  // namespace

pFound pFindSlow(const pRcdType* pRoot, std::int16_t NAlias, object r) {
  pCheckInst(r, pRoot);
  object cls = pInstRec(r)->cls;
  const pRcdType* e = pCacheSearch(pRoot, NAlias, cls);
  if (!e) {
    pErrNum = pErrBADALIAS;
    pFailNoteOp(pOpNameOf(pRoot), r);  // for the Err that the caller raises
    return {nullptr, r};
  }
  if (e->owner == cls) return {e, r};
  if (object part = ownerPart(pRoot, NAlias, r, e)) return {e, part};
  pErrNum = pErrFATALDATA;
  pFailNoteOp(pOpNameOf(pRoot), r);
  raiseErr(r);
  // Should Err return, its own lookups may have reused the entry e is in.
  return {pSearch(pRoot, NAlias, cls), r};
}

const pRcdType* morphFind(const pRcdType* pRoot, std::int16_t NAlias, object* instance) {
  object r = *instance;
  pCheckInst(r, pRoot);
  if (const pRcdType* e = pCacheAnswer(pRoot, NAlias, r, instance)) return e;
  object cls = pInstRec(r)->cls;
  const pRcdType* e = pCacheSearch(pRoot, NAlias, cls);
  if (!e) return nullptr;
  if (e->owner == cls) return e;
  object part = ownerPart(pRoot, NAlias, r, e);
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

const pNullsDebugPart pNullsDebug = {nulls, &numNulls};

void pNoteNull(pType rtn) {
  if (pIsNull(rtn) || numNulls == maxNulls) return;
  nulls[numNulls++] = rtn;
}

bool pIsNull(pType rtn) {
  for (int i = 0; i < numNulls; ++i)
    if (nulls[i] == rtn) return true;
  return false;
}
