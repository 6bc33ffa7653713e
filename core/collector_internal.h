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

extern object* start;
extern object* end;
extern object* head;
extern object* tail;
extern std::int16_t numInst;

// Collector settings, kept between passes.
extern std::int16_t ageDcr;   // subtracted from lastAcc at each visit (starts 32)
extern std::int16_t shftVal;  // a pass visits numInst >> shftVal entries (starts 8)
extern std::int32_t timeVal;  // normal passes left before ageDcr decays (starts 1000)

// Shared with memErr: ErrMem makes the next pass an emergency pass; Killed is
// set by any pass that released an instance and cleared only by memErr.
extern std::int16_t ErrMem;
extern std::int16_t Killed;

// Test builds' stress setting: when set, every creation first runs an
// emergency pass, so that an unused instance lasts at most four creations.
extern bool pStressCollect;

// Takes a registered instance's entry out of the ring, the entries made
// after it moving up one; nothing when it has none. For unmakeInst only:
// every other release of a registered instance is the collector's.
void dropInst(object instance);

// Does the class (or an ancestor) have a record in the Kill table? Asked at
// every registration: the dispatch cache keeps the answer per class, and is
// emptied by whatever changes the table, so a Kill registered later counts
// from the next creation on.
inline bool pHasKill(object cls) { return pCacheSearch(pKillPR, pKillNA, cls) != nullptr; }

// Makes the ring when there is none yet, and waits (room passes) while it
// is full: out of line, before an entry that finds either.
void pMakeRoom(object instance);

// Enters a registered instance at the ring's head.
inline void pEnterRing(object instance) {
  if (!start || numInst == pRingMax) [[unlikely]]
    pMakeRoom(instance);
  *head = instance;
  head = head == end ? start : head + 1;
  ++numInst;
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
