// The dispatch cache: its entries, the tables it keeps answers for, filling and emptying it.
#include "core/dispcache.h"

pCacheEnt pCache[pCacheSize];
std::uint64_t pTablesEpoch = 1;
std::uint32_t pClassStamp = 1;

namespace {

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

}  // namespace

void pCacheNotePath(pCacheEnt* c, object r, object part) {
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

void pMoveClassStamp() {
  if (pClassStamp == pStampsSpent) return;
  pClassStamp += 2;
  if (pClassStamp == 1) pClassStamp = pStampsSpent;  // round: 1 was issued before
}

void pCacheClear() {
  ++pTablesEpoch;  // even with nothing kept: a NewKnown note may be
  pMoveClassStamp();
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
