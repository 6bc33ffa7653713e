// Inside of the registry and collector: the ring and the settings, for the core and its tests.
#pragma once

#include <cstdint>

#include "core/object.h"

// One registry entry: the instance's handle in the low 48 bits and its age
// above them. The entry keeps the age while the header's lastAcc holds
// pAgeInRing; pAgeInHeader (a new entry, not visited yet) means the header
// holds it. A visit that finds neither a new entry nor a header that took
// its age back reads the ring alone, in order.
class pRingEntry {
 public:
  pRingEntry() = default;
  pRingEntry(object inst, int age)
      : bits_(reinterpret_cast<std::uintptr_t>(inst) |
              std::uint64_t{static_cast<std::uint16_t>(age)} << handleBits) {}
  object inst() const { return reinterpret_cast<object>(bits_ & handleMask); }
  std::int16_t age() const { return static_cast<std::int16_t>(bits_ >> handleBits); }

  // User-space addresses of the 64-bit targets fit in 48 bits.
  static constexpr int handleBits = 48;
  static constexpr std::uint64_t handleMask = (std::uint64_t{1} << handleBits) - 1;

 private:
  std::uint64_t bits_;
};
static_assert(sizeof(pRingEntry) == sizeof(object), "the ring's block keeps its size");
inline constexpr std::int16_t pAgeInHeader = 0;

// The ring: a block of pRingSlots entries of which all but the last form the
// ring. head is where the next entry goes, tail the oldest entry, where the
// collector reads; the slot after `end` is `start`; empty when head == tail.
inline constexpr int pRingSlots = 16383;
inline constexpr std::int16_t pRingMax = pRingSlots - 2;  // 16381 entries at most

extern pRingEntry* start;
extern pRingEntry* end;
extern pRingEntry* head;
extern pRingEntry* tail;
extern std::int16_t numInst;

// Entries whose header took its age back since their last visit (pAgeBack),
// counted per bucket of handles: a visit reads the header only when its
// entry is new or its bucket's count is not 0. The table lies outside the
// heap's budget.
inline constexpr int pAgeBackBuckets = 4096;
int pAgeBackBucket(object inst);
std::uint16_t pAgeBackCount(int bucket);

// The age the collector goes by: lastAcc, or the age in the instance's entry
// while lastAcc holds pAgeInRing (a walk of the ring, for tests and checks).
std::int16_t pAgeOf(object inst);
// Sets that age as the access refresh would set 1000 (for tests).
void pSetAge(object inst, std::int16_t age);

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

// Does the class (or an ancestor) have a record in the Kill table?
bool pHasKill(object cls);
