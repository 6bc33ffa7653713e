// Instance registry, ageing, the incremental collector and the emergency collection.
#include "core/collector.h"

#include <algorithm>
#include <cstddef>

#include "core/collector_internal.h"
#include "core/dispatch.h"
#include "core/error.h"
#include "core/instance.h"
#include "core/optables.h"
#include "core/trace.h"
#include "platform/heap.h"

object* start = nullptr;
object* end = nullptr;
object* head = nullptr;
object* tail = nullptr;
std::int16_t numInst = 0;

namespace {

// The figures of ageing. ageDcr starts at the floor and shftVal at the
// ceiling; a decay below the floor restarts ageDcr higher, an emergency rise
// past emergencyDcr brings it back to calmDcr.
constexpr std::int16_t floorDcr = 32;
constexpr std::int16_t restartDcr = 48;
constexpr std::int16_t calmDcr = 124;
constexpr std::int16_t maxShft = 8;
constexpr std::int32_t decayPeriod = 1000;  // normal passes between two decays
// The emergency pass subtracts this from every entry: an unused instance is
// gone within five such passes (1000 - 4 x 249 = 4).
constexpr std::int16_t emergencyDcr = 249;

}  // namespace

// Ageing: an unused instance survives about pAccFresh / ageDcr visits of its
// entry, and its entry is visited once every 2^shftVal creations.
std::int16_t ageDcr = floorDcr;
std::int16_t shftVal = maxShft;
std::int32_t timeVal = decayPeriod;

std::int16_t ErrMem = 0;
std::int16_t Killed = 0;
bool pStressCollect = false;

namespace {

object* advance(object* slot) { return slot == end ? start : slot + 1; }
object* retreat(object* slot) { return slot == start ? end : slot - 1; }

void makeRing() {
  start = static_cast<object*>(heapZalloc(pRingSlots * sizeof(object)));
  if (!start) ExitMem();
  head = tail = start;
  end = start + pRingSlots - 2;
  numInst = 0;
}

// Every 1000 normal passes the decrement shrinks by a quarter; below 32 it
// jumps to 48 and the visit quota halves (shftVal grows, up to 8).
void decay() {
  if (--timeVal > 0) return;
  timeVal = decayPeriod;
  ageDcr = static_cast<std::int16_t>(ageDcr - ageDcr / 4);
  if (ageDcr < floorDcr) {
    ageDcr = restartDcr;
    if (shftVal < maxShft) ++shftVal;
  }
}

// After an emergency pass that released something the decrement rises by
// half; past 249 it drops to 124 and the quota doubles (shftVal shrinks).
void adjustAfterEmergency(std::int16_t keptDcr, std::int16_t keptShft) {
  ageDcr = keptDcr;
  shftVal = keptShft;
  if (Killed) {
    ageDcr = static_cast<std::int16_t>(keptDcr + keptDcr / 2);
    if (ageDcr > emergencyDcr) {
      ageDcr = calmDcr;
      if (keptShft > 0) shftVal = static_cast<std::int16_t>(keptShft - 1);
    }
  }
  ErrMem = 0;
}

// One bit for each handle that running code holds (pHeldTop's chain), so
// that a visit sees at a glance that its instance is not held and only a
// set bit sends it to the chain. Handles are 16-byte aligned: the bits above
// those spread them over the word.
std::uint64_t heldBit(object inst) {
  return std::uint64_t{1} << ((reinterpret_cast<std::uintptr_t>(inst) >> 4) & 63);
}

std::uint64_t heldSummary() {
  std::uint64_t bits = 0;
  for (const pHoldLink* l = pHeldTop; l; l = l->prev)
    if (l->inst) bits |= heldBit(l->inst);
  return bits;
}

// A pass works through runs of visits over which neither of the ring's ends
// passes its last slot, so that a visit moves each end with one increment.
// The ends, the held summary and the entries dropped so far live in
// registers; they go back to memory around every release, which ends the
// run: the Kill routines of the released instance's parts may run code that
// registers, holds or collects instances.
struct Pass {
  object* head;
  object* tail;
  object* const first;
  object* const last;
  std::uint64_t held = heldSummary();
  int dropped = 0;

  // Entries in the ring (none when the ends meet).
  std::ptrdiff_t entries() const {
    std::ptrdiff_t n = head - tail;
    return n < 0 ? n + (last - first + 1) : n;
  }
  // Visits the next run may make: no more than `visits`, than there are
  // entries (so that the ring cannot run empty inside it), or than either
  // end has slots left before it wraps.
  int runLength(int visits) const {
    std::ptrdiff_t n = entries();
    n = std::min(n, last - tail + 1);
    n = std::min(n, last - head + 1);
    return static_cast<int>(std::min<std::ptrdiff_t>(n, visits));
  }
  // An end that stepped past the last slot starts again at the first.
  void wrap() {
    if (tail > last) tail = first;
    if (head > last) head = first;
  }
  void store() {
    wrap();
    ::head = head;
    ::tail = tail;
    numInst = static_cast<std::int16_t>(numInst - dropped);
    dropped = 0;
  }
  bool isHeld(object inst) const { return (held & heldBit(inst)) && pIsHeld(inst); }
  void release(object inst) {
    store();
    instFree(inst);
    head = ::head;
    tail = ::tail;
    held = heldSummary();
  }
};

// The shortest run whose headers are fetched ahead. A calm collector visits
// numInst >> 8 entries a pass: 16 visits come from a ring of some 4,000.
constexpr int prefetchRun = 16;

// A run of visits from tail, each releasing, dropping or requeueing its
// entry at head. Answers the visits made: `run`, or fewer when a release
// ended it.
int visitRun(Pass& p, int run, std::int16_t d) {
  // The entries point all over the heap, and each visit reads and writes
  // its instance's header: asking for them all first lets the misses
  // overlap. A short run usually comes from a small ring, whose headers are
  // mostly in the cache already; there the requests would only cost.
  if (run >= prefetchRun)
    for (int i = 0; i < run; ++i) __builtin_prefetch(pInstRec(p.tail[i]), 1);
  for (int i = 0; i < run; ++i) {
    object inst = *p.tail++;
    if (!pNamesLive(inst)) [[unlikely]] {
      ++p.dropped;
      continue;
    }
    if (p.isHeld(inst)) [[unlikely]] {
      // Running code holds it in a local: in use, whatever its age says.
      *p.head++ = inst;
      continue;
    }
    instType* rec = pInstRec(inst);
    int age = rec->lastAcc - d;
    rec->lastAcc = static_cast<std::int16_t>(age);
    if (age <= 0) [[unlikely]] {
      p.release(inst);
      pNoteRelease();
      --numInst;  // only now: the Kill routines saw the entry still counted
      Killed = 1;
      return i + 1;
    }
    if (age > pAccFresh) {
      ++p.dropped;  // permanent: the entry goes, the instance lives on
    } else {
      *p.head++ = inst;
    }
  }
  p.wrap();
  return run;
}

void visitAll(int visits, std::int16_t d) {
  const int quota = visits;
  Pass p{head, tail, start, end};
  while (visits > 0) {
    int run = p.runLength(visits);
    if (run == 0) break;  // the ring is empty
    visits -= visitRun(p, run, d);
  }
  p.store();
  pNoteVisits(quota - visits);
}

}  // namespace

void addInst(object instance) {
  pCheckInst(instance);
  instType* rec = pInstRec(instance);
  if (pHasKill(rec->cls)) {
    rec->lastAcc = pAccUnlisted;
    return;
  }
  rec->lastAcc = pAccFresh;
  pEnterRing(instance);
}

void pMakeRoom(object instance) {
  if (!start) makeRing();
  while (numInst == pRingMax) {
    pErrNum = pErrOUTOFMEM;
    memErr(instance);
  }
}

void dropInst(object instance) {
  if (!start) return;
  // The entry is near head (made moments ago) unless passes have requeued it.
  for (object* slot = head; slot != tail;) {
    slot = retreat(slot);
    if (*slot != instance) continue;
    for (object* next = advance(slot); next != head; slot = next, next = advance(next))
      *slot = *next;
    head = slot;
    --numInst;
    return;
  }
}

void makePerm(object instance) {
  pCheckInst(instance);
  instType* rec = pInstRec(instance);
  // Above pAccFresh the instance has no entry to wait for (a part, a permanent
  // instance whose entry is gone) or keeps its pAccPermanent: killInst must go on
  // seeing whether an entry may remain, or a Kill would never release it.
  if (rec->lastAcc > pAccFresh) return;
  rec->lastAcc = pHasKill(rec->cls) ? pAccUnlisted : pAccPermanent;
}

void garbage() {
  if (!start) return;
  bool emergency = ErrMem != 0;
  pStepWatch watch(emergency);
  std::int16_t keptDcr = ageDcr;
  std::int16_t keptShft = shftVal;
  if (emergency) {
    ageDcr = emergencyDcr;
    shftVal = 0;
  } else {
    decay();
  }
  int visits = static_cast<std::uint16_t>(numInst) >> shftVal;
  if (visits < 1) visits = 1;
  visitAll(visits, ageDcr);
  if (emergency) adjustAfterEmergency(keptDcr, keptShft);
}

namespace {
// Emergency passes memErr runs before it gives up: the pass that follows a
// count above this ends the process whatever it achieved.
constexpr std::uint32_t maxEmergencyPasses = 32767;
}  // namespace

object memErr(object) {
  if (pErrNum != pErrOUTOFMEM) pErrAbort();
  // A full ring (addInst waits here) needs room, not a release: a pass that
  // only drops the entries of permanent instances makes room, and going on
  // until something is released would take every young instance with it, or
  // time out with a ring that holds nothing but permanent entries.
  bool ringFull = numInst == pRingMax;
  Killed = 0;
  for (std::uint32_t passes = 0; !Killed && !(ringFull && numInst < pRingMax); ++passes) {
    ErrMem = 1;
    garbage();
    if (passes > maxEmergencyPasses) ExitMem();
  }
  pErrNum = pErrOK;
  return nullptr;
}
