// Polymorphic dispatch: table search, instance check, part resolution, the lookups.
#include "core/dispatch.h"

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

pCacheEnt pCache[pCacheSize];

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

// Has anything been kept since the cache was last emptied?
bool filled = false;

// The tables addPRcd has built, where they stand now: room for every
// operation and then some. A table beyond it is searched on every call.
constexpr int maxTables = 128;
const pRcdType* tables[maxTables];
int numTables = 0;

bool isRegistered(const pRcdType* pRoot) {
  for (int i = 0; i < numTables; ++i)
    if (tables[i] == pRoot) return true;
  return false;
}

// A new entry goes first in its set; the one it displaces moves second, and
// the second goes: the entry filled earlier (see pCacheSecond).
pCacheEnt* newEntry(const pRcdType* pRoot, std::int16_t NAlias, object cls) {
  pCacheEnt* c = pCacheSet(pRoot, cls);
  if (c->root) c[1] = c[0];
  *c = pCacheEnt{};
  c->root = pRoot;
  c->NAlias = NAlias;
  c->rcd.cls = cls;
  c->depth = pPathNone;
  filled = true;
  return c;
}

// Keeps in c the path from r down to `part` along the child links; none
// when it is longer than pPathMax or the links do not lead back to r.
void notePath(pCacheEnt* c, object r, object part) {
  object middle = nullptr;  // the part that the first of two steps reaches
  std::uint8_t step[pPathMax];
  unsigned n = 0;
  c->depth = pPathNone;
  for (object x = part; x != r; ++n) {
    object holder = pInstRec(x)->child;
    if (!holder || n == pPathMax) return;
    object hcls = pInstRec(holder)->cls;
    int i = pClassRec(hcls)->numPar - 1;
    while (i >= 0 && pParts(holder)[i] != x) --i;
    if (i < 0 || i > UINT8_MAX) return;
    if (n == 0) middle = holder;
    step[n] = static_cast<std::uint8_t>(i);
    x = holder;
  }
  // Collected from the part up; the entry reads from the receiver down.
  for (unsigned k = 0; k < n; ++k) c->step[k] = step[n - 1 - k];
  c->want = n == 2 ? pInstRec(middle)->cls : nullptr;
  c->depth = static_cast<std::uint8_t>(n);
}

// The part of r whose class owns record e, by the full search; the path to
// it is kept for the next call, unless the search met an empty slot. Null
// when there is none.
object ownerPart(const pRcdType* pRoot, std::int16_t NAlias, object r, const pRcdType* e) {
  metEmptySlot = false;
  object part = pOwnerPart(r, e->owner);
  if (!part) return nullptr;
  if (metEmptySlot) return part;  // no path for the class: searched again next time
  if (pCacheEnt* c = pCacheFind(pRoot, NAlias, pInstRec(r)->cls)) notePath(c, r, part);
  return part;
}

}  // namespace

const pRcdType* pCacheFill(const pRcdType* pRoot, std::int16_t NAlias, object cls) {
  const pRcdType* e = pSearch(pRoot, NAlias, cls);
  if (!isRegistered(pRoot)) return e;
  pCacheEnt* c = newEntry(pRoot, NAlias, cls);
  if (!e) return nullptr;
  c->rcd = *e;
  c->found = 1;
  if (e->owner == cls) c->depth = 0;
  return &c->rcd;
}

void pCacheClear() {
  if (!filled) return;
  for (pCacheEnt& c : pCache) c = pCacheEnt{};
  filled = false;
}

void pCacheTableMoved(const pRcdType* was, const pRcdType* now) {
  pCacheClear();
  for (int i = 0; i < numTables; ++i)
    if (tables[i] == was) {
      tables[i] = now;
      return;
    }
  if (numTables < maxTables) tables[numTables++] = now;
}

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

void pNoteNull(pType rtn) {
  if (pIsNull(rtn) || numNulls == maxNulls) return;
  nulls[numNulls++] = rtn;
}

bool pIsNull(pType rtn) {
  for (int i = 0; i < numNulls; ++i)
    if (nulls[i] == rtn) return true;
  return false;
}
