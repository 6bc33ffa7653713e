// The dispatch cache: the table search, and what it and the owning-part search found for
// (table, receiver class), kept so that a repeated call does neither again.
#pragma once
// Exported from libpoly.so: the library builds with hidden visibility.
#pragma GCC visibility push(default)

#include <cstdint>

#include "object.h"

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
// (One test of table and class together, then one of the count, which
// compares the 16-bit field in memory in one step: widened to join the
// other two, it took three more. Where the table and class match, the count
// nearly always does, so its branch goes the same way every time.)
inline bool pCacheHolds(const pCacheEnt* c, const pRcdType* pRoot, std::int16_t NAlias,
                        object cls) {
  auto differ = [](auto x, auto y) {
    return reinterpret_cast<std::uintptr_t>(x) ^ reinterpret_cast<std::uintptr_t>(y);
  };
  return (differ(c->root, pRoot) | differ(c->rcd.cls, cls)) == 0 && c->NAlias == NAlias;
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

// Counts the changes to the tables and the classes, which empty the cache:
// an answer noted with the count it was found at holds while the count and
// the table's place and size are the same (see poly::NewKnown). Starts at 1,
// so that a note never made does not match.
extern std::uint64_t pTablesEpoch;

// The stamp of answers about a class that its record keeps (clsType's
// killStamp): such an answer holds while its stamp is the current one, which
// pCacheClear moves on with the epoch and pMoveClassStamp whenever else an
// answer no longer holds. Stamps are odd: a record's 0 is never current, and
// once they run out (after 2^31 moves) the stamp stays at pStampsSpent, an
// even one, which no record is given.
extern std::uint32_t pClassStamp;
inline constexpr std::uint32_t pStampsSpent = 2;
void pMoveClassStamp();

// Empties the cache (at once when nothing was kept since the last time).
void pCacheClear();

// Empties the cache and notes that addPRcd's table, formerly at `was`, is
// now at `now`.
void pCacheTableMoved(const pRcdType* was, const pRcdType* now);

// Keeps in c the path from r down to `part`, its owning part that the full
// search found, along the child links; none when it is longer than pPathMax
// or the links do not lead back to r.
void pCacheNotePath(pCacheEnt* c, object r, object part);

// The record of c for an inherited routine, with the owning part of r in
// *self, following the cached path (one or two steps); null when the path is
// not kept or a step no longer holds.
inline const pRcdType* pCachePart(const pCacheEnt* c, object r, object cls, object* self) {
  // Each branch reads its own part: a part read after the branches join
  // would keep a copy of r's address live through the whole call. The empty
  // asm between the two reads indexed by one step keeps the compiler from
  // sharing one sum for both addresses, which took two steps more than the
  // two reads with offsets of their own.
  object part;
  if (c->depth == 1) [[likely]] {
    std::size_t i = c->step[0];
    if (pParents(cls)[i] != c->rcd.owner) return nullptr;
    asm("" : "+r"(i));
    part = pParts(r)[i];
  } else {
    // Below the direct parts the search reads the parts' own classes, not
    // the receiver's parent list: so does the second step.
    if (c->depth != 2) return nullptr;
    object middle = pParts(r)[c->step[0]];
    if (!middle || pInstRec(middle)->cls != c->want) return nullptr;
    std::size_t i = c->step[1];
    if (pParents(c->want)[i] != c->rcd.owner) return nullptr;
    asm("" : "+r"(i));
    part = pParts(middle)[i];
  }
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

#pragma GCC visibility pop
