// Polymorphic dispatch: the four lookups, the table order and the no-op routine.
#pragma once

#include <bit>

#include "core/object.h"

// objCmp: the order of every sorted table of the core. Both arguments point
// to a handle (a record is passed by its first field); handles compare as
// signed integers of full width. Answers 1, 0 or -1.
int objCmp(const void* elem1, const void* elem2);

// The table search: answers the record whose class is `key`, or null. A
// table holds at most one record per class, so any search of the sorted
// array finds the same record; this one halves the range without a branch
// per step, which keeps a dispatch free of mispredicted jumps.
inline const pRcdType* pSearch(const pRcdType* pRoot, std::int16_t NAlias, object key) {
  if (NAlias <= 0) return nullptr;
  auto k = reinterpret_cast<std::intptr_t>(key);
  const pRcdType* base = pRoot;
  for (auto n = static_cast<std::size_t>(NAlias); n > 1; n -= n / 2) {
    const pRcdType* mid = base + n / 2;
    base = reinterpret_cast<std::intptr_t>(mid->cls) <= k ? mid : base;
  }
  return base->cls == key ? base : nullptr;
}

// Where an instance record can lie: at an address aligned for it, from the
// end of every 16-bit number on (what a number passed as a handle mostly is;
// no system maps the first 64 KiB) up to the end of the user address space
// (2^47 bytes, 2^31 on a 32-bit system). Null, the all-bits handle and
// negative numbers down to -2^47 lie outside.
inline constexpr std::uintptr_t pInstLow = std::uintptr_t{1} << 16;
inline constexpr std::uintptr_t pInstHigh = std::uintptr_t{1} << (sizeof(void*) == 8 ? 47 : 31);
inline constexpr int pInstAlignBits = std::countr_zero(alignof(instType));

// The second half of the instance check, for a handle known to name an
// instance record, live or released (an entry of the collector's ring, made
// by a registration that checked it): the verify word alone.
inline bool pNamesLive(object inst) { return pInstRec(inst)->verify == pVerifyFor(inst); }

// The instance check: `inst` is a live instance record, of the generation
// the handle names. The place of the address (pInstAddr: one past the user
// address space lies past every address) is tested before the verify word
// is read, with one test of the high bits: rotated, the offset from
// pInstLow has a misaligned address's low bits on top, and one below
// pInstLow wrapped round to the top already.
inline bool pIsInstance(object inst) {
  constexpr int spanBits = std::bit_width(pInstHigh - 1);
  std::uintptr_t offset = pInstAddr(inst) - pInstLow;
  if (std::rotr(offset, pInstAlignBits) >> (spanBits - pInstAlignBits)) return false;
  return pNamesLive(inst);
}

// The instance check with access refresh: a failure sets pErrBADINSTANCE and
// ends the process with its text (pErrAbort); a pass raises lastAcc to
// pAccFresh if lower. A lookup passes the table it serves, whose operation
// the fatal text's second line then names (pFailLine).
inline const pRcdType* const pNoTable = reinterpret_cast<const pRcdType*>(~std::uintptr_t{0});
[[noreturn]] void pBadInstance(object inst, const pRcdType* pRoot = pNoTable);
inline void pCheckInst(object inst, const pRcdType* pRoot = pNoTable) {
  if (!pIsInstance(inst)) [[unlikely]]
    pBadInstance(inst, pRoot);
  instType* rec = pInstRec(inst);
  if (rec->lastAcc < pAccFresh) rec->lastAcc = pAccFresh;
}

// The part of class aClass somewhere inside instance's parts (never instance
// itself), searching the last parent first; null when none, and for a null
// instance (an empty part slot).
object rcsAinst(object aClass, object instance);

// The part of r that belongs to `owner`, searched below the direct parts
// (through the parts' own parts, the last part first); null when none.
object pDeepPart(object r, object owner);

// The part of r that belongs to `owner`: a direct part first (the last
// parent first), then one reached through the parts' own parts.
inline object pOwnerPart(object r, object owner) {
  object cls = pInstRec(r)->cls;
  const object* parents = pParents(cls);
  for (int i = pClassRec(cls)->numPar - 1; i >= 0; --i)
    if (parents[i] == owner) return pParts(r)[i];
  return pDeepPart(r, owner);
}

// The dispatch cache: what the table search and the owning-part search
// found for (table, receiver class), so that a repeated call does neither
// again. An entry holds a copy of the record and the path from a receiver
// down to its owning part, as part indices. The path is a fact about the
// class, not the instance: every part is made in its parent's slot, and
// makePart swaps a part only for one of the same class, so all instances of
// a class hold parts of the same classes. Each use still reads what the
// search would: for one step, that the receiver's parent list names the
// owner; for two, that the middle part is of the class kept and that its
// parent list names the owner. A step that fails, or a null part, leaves
// the answer to the full search, which keeps no path when it met an empty
// slot (what it found then is that instance's detour). Everything that
// changes a table or creates a class (addPRcd, newClass) empties the cache.
struct alignas(64) pCacheEnt {
  const pRcdType* root;  // the table searched; null: the entry is empty
  pRcdType rcd;          // the record found; rcd.cls is the class searched for
  object want;           // the class of the part that the first of two steps reaches
  std::int16_t NAlias;   // the count the table was searched with
  std::uint8_t found;    // 1: rcd is a record of the table; 0: the class has none
  std::uint8_t depth;    // steps to the owning part: 0 own, 1 to pPathMax, or pPathNone
  std::uint8_t step[2];  // the part index taken at each step
};

// Deeper paths (and those not yet walked) are searched on every call. Of
// the library's, only Set on a Pipe goes three steps down.
inline constexpr std::uint8_t pPathMax = 2;
inline constexpr std::uint8_t pPathNone = 255;

// Two-way sets of one cache line per entry: 8192 entries (512 KiB, within a
// core's second-level cache), twice the pairs of calls going round 4000
// classes, so that two busy pairs seldom meet in one set and three hardly
// ever (with half as many, such calls took twice as long).
inline constexpr unsigned pCacheSize = 8192;
extern pCacheEnt pCache[pCacheSize];

// The first entry of the set for (table, class); its partner follows it.
// The set number is bits 5 and up of table + 3 * class. Class records are
// 16-byte aligned and 32 bytes apart or more: times three, records made one
// after another (32 or 48 bytes apart) land 3 or 4 sets apart, so that a run
// of them spreads over all the sets and the runs of different heap slabs
// interleave instead of piling up (with the plain sum, calls going round
// 4000 classes in three runs missed nearly a third of the time). Times eight, as the class once
// went in, its bits 2 to 4 made the low set bits: 16-byte aligned handles met in a quarter of the
// sets. Tables are 32 bytes apart or more and keep the bits that differ.
inline pCacheEnt* pCacheSet(const pRcdType* pRoot, object cls) {
  // Computed as 4 * table + 12 * class: the table's part is ready before the
  // receiver's class is read, and the empty asm keeps the compiler from
  // folding it into the class's steps, which leaves two (lea) from the class
  // to the sum, as many as the sum and shift of the plain form took.
  auto r = reinterpret_cast<std::uintptr_t>(pRoot) << 2;
  asm("" : "+r"(r));
  auto x = r + reinterpret_cast<std::uintptr_t>(cls) * 12;
  constexpr std::uintptr_t setBytes = 2 * sizeof(pCacheEnt);
  std::uintptr_t offset = x & ((pCacheSize - 1) * sizeof(pCacheEnt)) & ~(setBytes - 1);
  return reinterpret_cast<pCacheEnt*>(reinterpret_cast<char*>(pCache) + offset);
}

// Does c hold (table, count, class)?
// (One test of all three: the common answer is yes, and a branch per field
// would only cost.)
inline bool pCacheHolds(const pCacheEnt* c, const pRcdType* pRoot, std::int16_t NAlias,
                        object cls) {
  auto differ = [](auto x, auto y) {
    return reinterpret_cast<std::uintptr_t>(x) ^ reinterpret_cast<std::uintptr_t>(y);
  };
  return (differ(c->root, pRoot) | differ(c->rcd.cls, cls) |
          static_cast<std::uint16_t>(c->NAlias ^ NAlias)) == 0;
}

// The set's second entry when it holds (table, count, class); else null. It
// stays second: moving the entry used last to the front would copy three
// cache lines' worth at every call where two busy pairs share a set (as they
// do when calls go round a few thousand classes), and costs more than the
// second test saves. A new entry displaces the one filled earlier.
inline pCacheEnt* pCacheSecond(pCacheEnt* c, const pRcdType* pRoot, std::int16_t NAlias,
                               object cls) {
  return pCacheHolds(c + 1, pRoot, NAlias, cls) ? c + 1 : nullptr;
}

// The entry for (table, count, class), or null when its set does not hold it.
// (A call that names fewer records of the same table is another search.)
inline pCacheEnt* pCacheFind(const pRcdType* pRoot, std::int16_t NAlias, object cls) {
  pCacheEnt* c = pCacheSet(pRoot, cls);
  if (!pCacheHolds(c, pRoot, NAlias, cls)) [[unlikely]]
    c = pCacheSecond(c, pRoot, NAlias, cls);
  return c;
}

// Searches the table for cls and keeps the answer. Answers the record (the
// cache's copy of it, good until the next lookup), or null. Only tables that
// addPRcd built are kept: one made by hand may change under the same address
// without the cache hearing of it.
const pRcdType* pCacheFill(const pRcdType* pRoot, std::int16_t NAlias, object cls);

// The table search through the cache: the record for cls, or null.
inline const pRcdType* pCacheSearch(const pRcdType* pRoot, std::int16_t NAlias, object cls) {
  if (const pCacheEnt* c = pCacheFind(pRoot, NAlias, cls)) [[likely]]
    return c->found ? &c->rcd : nullptr;
  return pCacheFill(pRoot, NAlias, cls);
}

// Empties the cache (at once when nothing was kept since the last time).
void pCacheClear();

// Empties the cache and notes that addPRcd's table, formerly at `was`, is
// now at `now`.
void pCacheTableMoved(const pRcdType* was, const pRcdType* now);

// The record of c for an inherited routine, with the owning part of r in
// *self, following the cached path (one or two steps); null when the path is
// not kept or a step no longer holds.
inline const pRcdType* pCachePart(const pCacheEnt* c, object r, object cls, object* self) {
  unsigned i = c->step[0];
  if (c->depth == 1) [[likely]] {
    if (pParents(cls)[i] != c->rcd.owner) return nullptr;
  } else {
    // Below the direct parts the search reads the parts' own classes, not
    // the receiver's parent list: so does the second step.
    if (c->depth != 2) return nullptr;
    r = pParts(r)[i];
    if (!r || pInstRec(r)->cls != c->want) return nullptr;
    i = c->step[1];
    if (pParents(c->want)[i] != c->rcd.owner) return nullptr;
  }
  object part = pParts(r)[i];
  if (!part) return nullptr;
  *self = part;
  return &c->rcd;
}

// What the cache knows for a checked instance r: the record, with the
// receiver for its routine (r or its owning part) in *self; null when the
// cache cannot answer (nothing kept, no record, a path that no longer holds).
inline const pRcdType* pCacheAnswer(const pRcdType* pRoot, std::int16_t NAlias, object r,
                                    object* self) {
  object cls = pInstRec(r)->cls;
  pCacheEnt* c = pCacheSet(pRoot, cls);
  // The set's first entry, then the class's own routine: the tests that
  // decide the most calls.
  if (!pCacheHolds(c, pRoot, NAlias, cls)) [[unlikely]] {
    c = pCacheSecond(c, pRoot, NAlias, cls);
    if (!c) return nullptr;
  }
  if (c->rcd.owner == cls) [[likely]]
    return &c->rcd;
  return pCachePart(c, r, cls, self);
}

// A record and the receiver its routine runs on.
struct pFound {
  const pRcdType* rec;
  object self;
};

// The lookup of every ordinary call, in full. Checks and refreshes r, finds
// the record of its class and, for an inherited routine, the part owned by
// the record's owner. Answers the record (null after setting pErrNum to
// pErrBADALIAS; the typed helpers then call Err) and the receiver for the
// routine. A missing owning part reports pErrFATALDATA through Err.
pFound pFindSlow(const pRcdType* pRoot, std::int16_t NAlias, object r);

// The lookup of every ordinary call: pFindSlow's answer, with the record in
// the result and the receiver for the routine in *slot. The record may be
// the cache's copy, good until the next lookup.
inline const pRcdType* pFind(const pRcdType* pRoot, std::int16_t NAlias, object* slot) {
  // What the cache answers, in line. Everything else (a bad instance, no
  // record, a first call, a path that no longer holds) takes the full path,
  // which repeats the check, searches and reports the error.
  object r = *slot;
  if (pIsInstance(r)) [[likely]] {
    instType* rec = pInstRec(r);
    if (rec->lastAcc < pAccFresh) rec->lastAcc = pAccFresh;
    if (const pRcdType* e = pCacheAnswer(pRoot, NAlias, r, slot)) [[likely]]
      return e;
  }
  pFound f = pFindSlow(pRoot, NAlias, r);
  *slot = f.self;
  return f.rec;
}

// The lookups of the dispatch itself. DpLookUp answers dfltRtn for receiver
// -1 or when the class has no record; getMorph rewrites *instance for good
// and answers null when there is no routine or no owning part. (pLookUp and
// CpLookUp, which answer memErr, are the catalogue's: see ops.h.)
inline pType DpLookUp(const pRcdType* pRoot, std::int16_t NAlias, pType dfltRtn, object receiver) {
  if (receiver == pMinusOne) return dfltRtn;
  pCheckInst(receiver, pRoot);
  const pRcdType* e = pCacheSearch(pRoot, NAlias, pInstRec(receiver)->cls);
  return e ? e->pRtn : dfltRtn;
}
pType getMorph(const pRcdType* pRoot, std::int16_t NAlias, object* instance);

// The record-level forms behind CpLookUp and getMorph, for the typed helpers.
// Like pFind they may answer the dispatch cache's copy of the record: read
// it before the next lookup.
inline const pRcdType* cpFind(const pRcdType* pRoot, std::int16_t NAlias, object cls) {
  return pCacheSearch(pRoot, NAlias, cls);
}
const pRcdType* morphFind(const pRcdType* pRoot, std::int16_t NAlias, object* instance);

// Does nothing and answers its receiver. One instantiation per signature, so
// that each table calls it with exactly the arguments it was registered for.
template <class... A>
object polyNull(object instance, A...) {
  return instance;
}

// Is this routine one of the polyNull instantiations registered so far?
bool pIsNull(pType rtn);
void pNoteNull(pType rtn);

// Erases a routine's signature for storage in a table.
template <class F>
inline pType pErase(F* fn) {
  return reinterpret_cast<pType>(fn);
}
