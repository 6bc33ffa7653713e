// Inside of the registry and collector: the ring and the settings, for the core and its tests.
#pragma once

#include <cstdint>

#include "core/dispatch.h"
#include "core/object.h"
#include "core/optables.h"

// The ring: a block of pRingSlots handles of which all but the last form the
// ring. head is where the next entry goes, tail the oldest entry, where the
// collector reads; the slot after `end` is `start`; empty when head == tail.
inline constexpr int pRingSlots = 16383;
inline constexpr std::int16_t pRingMax = pRingSlots - 2;  // 16381 entries at most

// The registry's and the collector's state, in one record (pCollector).
struct pCollectorType {
  // The ring (start is null until the first registration makes it) and its
  // count of entries.
  object* start = nullptr;
  object* end = nullptr;
  object* head = nullptr;
  object* tail = nullptr;
  std::int16_t numInst = 0;

  // Collector settings, kept between passes.
  std::int16_t ageDcr = 32;     // subtracted from lastAcc at each visit
  std::int16_t shftVal = 8;     // a pass visits numInst >> shftVal entries
  std::int32_t timeVal = 1000;  // normal passes left before ageDcr decays

  // Shared with memErr: ErrMem makes the next pass an emergency pass; Killed
  // is set by any pass that released an instance and cleared only by memErr.
  std::int16_t ErrMem = 0;
  std::int16_t Killed = 0;

  // Where the latest normal pass began to requeue: the entries from here to
  // head are those it visited and kept (and any registered since). What a
  // full ring's wait may not take is told by it.
  object* stepStart = nullptr;
};
extern pCollectorType pCollector;

// Test builds' stress setting: when set, every creation first runs an
// emergency pass, so that an unused instance lasts at most four creations.
extern bool pStressCollect;

// Takes a registered instance's entry out of the ring, the entries made
// after it moving up one; nothing when it has none. For unmakeInst only:
// every other release of a registered instance is the collector's.
void dropInst(object instance);

// The Kill table (its place and count) for which the class records' stamps
// say that a class has no Kill routine.
struct pKillKnownType {
  const pRcdType* root = nullptr;
  std::int16_t NAlias = 0;
};
extern pKillKnownType pKillKnown;

// Is the class known to have no record in the Kill table? Its record says so
// with the current stamp, given for this table: whatever changes a table
// moves the stamp on, and another table in pKillPR (one put in place by
// hand) does not match. Asked at every creation, release of a part and
// makePerm; three tests where the cache's search takes some twenty steps.
inline bool pKnownNoKill(object cls) {
  return pClassRec(cls)->killStamp == pClassStamp && pKillPR == pKillKnown.root &&
         pKillNA == pKillKnown.NAlias;
}

// pHasKill past pKnownNoKill: the search through the dispatch cache, whose
// answer "none" it keeps in the class record.
bool pHasKillSearch(object cls);

// Does the class (or an ancestor) have a record in the Kill table? Asked at
// every registration; a Kill registered later counts from the next creation
// on.
inline bool pHasKill(object cls) {
  if (pKnownNoKill(cls)) [[likely]]
    return false;
  return pHasKillSearch(cls);
}

// Makes the ring when there is none yet, and waits (room passes) while it
// is full: out of line, before an entry that finds either.
void pMakeRoom(object instance);

// Enters a registered instance at the ring's head.
inline void pEnterRing(object instance) {
  pCollectorType& c = pCollector;
  if (!c.start || c.numInst == pRingMax) [[unlikely]]
    pMakeRoom(instance);
  *c.head = instance;
  c.head = c.head == c.end ? c.start : c.head + 1;
  ++c.numInst;
}

// addInst for the record of class cls that makeInst has just made: its
// instance check cannot fail and its access refresh changes nothing (lastAcc
// is pAccUnlisted, which a class with a Kill routine keeps), so neither is
// repeated here.
inline void pAddFresh(object instance, object cls) {
  if (pHasKill(cls)) return;
  pInstRec(instance)->lastAcc = pAccFresh;
  pEnterRing(instance);
}
