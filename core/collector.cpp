// Instance registry, ageing, the incremental collector and the emergency collection.
#include "core/collector.h"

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

// A pass keeps the ring's ends in registers. They go back to memory around
// every release: the Kill routines of the released instance's parts may run
// code that registers or collects instances itself.
struct Pass {
  object* head;
  object* tail;
  object* const first;
  object* const last;

  object* next(object* slot) const { return slot == last ? first : slot + 1; }
  void requeue(object inst) {
    *head = inst;
    head = next(head);
  }
  void release(object inst) {
    ::head = head;
    ::tail = tail;
    instFree(inst);
    head = ::head;
    tail = ::tail;
  }
};

// One visit of the entry at tail: release, drop, or requeue at head.
void visit(Pass& p, std::int16_t d) {
  object inst = *p.tail;
  p.tail = p.next(p.tail);
  if (!pIsInstance(inst)) {
    --numInst;
    return;
  }
  if (pIsHeld(inst)) {
    // Running code holds it in a local: in use, whatever its age says.
    p.requeue(inst);
    return;
  }
  instType* rec = pInstRec(inst);
  int age = rec->lastAcc - d;
  rec->lastAcc = static_cast<std::int16_t>(age);
  if (age <= 0) {
    p.release(inst);
    pNoteRelease();
    --numInst;
    Killed = 1;
  } else if (age > pAccFresh) {
    --numInst;  // permanent: the entry goes, the instance lives on
  } else {
    p.requeue(inst);
  }
}

// The entries a pass visits point all over the heap, and each visit reads
// and writes its instance's header. Fetching the headers a few visits ahead
// lets those misses overlap; a prefetch never faults, so the stale slots
// past head that the last look-aheads of a pass touch do no harm.
constexpr int lookAhead = 8;

void visitAll(int visits, std::int16_t d) {
  const int quota = visits;
  Pass p{head, tail, start, end};
  object* ahead = p.tail;
  for (int i = 0; i < lookAhead && i < visits; ++i) {
    __builtin_prefetch(*ahead, 1);
    ahead = p.next(ahead);
  }
  for (; visits > 0 && p.head != p.tail; --visits) {
    __builtin_prefetch(*ahead, 1);
    ahead = p.next(ahead);
    visit(p, d);
  }
  pNoteVisits(quota - visits);
  head = p.head;
  tail = p.tail;
}

}  // namespace

void addInst(object instance) {
  pCheckInst(instance);
  if (pHasKill(pInstRec(instance)->cls))
    pInstRec(instance)->lastAcc = pAccUnlisted;
  else
    pAddFresh(instance, pInstRec(instance)->cls);
}

void pAddSlow(object instance) {
  if (!start) makeRing();
  while (numInst == pRingMax) {
    pErrNum = pErrOUTOFMEM;
    memErr(instance);
  }
  *head = instance;
  head = advance(head);
  ++numInst;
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
