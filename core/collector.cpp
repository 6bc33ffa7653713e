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
[[gnu::always_inline]] inline void decay() {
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

// Where the latest normal pass began to requeue: the entries from here to
// head are those it visited and kept (and any registered since).
object* stepStart = nullptr;

// What a room pass may not touch: an instance used since the normal pass
// before the latest. The access refresh puts lastAcc back at 1000 and a
// visit takes the decrement d off, so such an instance is at 1000, or at
// 1000 - d when the latest pass visited it. An entry the latest pass did not
// visit has lost d since its last use only if an earlier pass visited it
// after that use, and one that has lost 2 x d was visited twice: both were
// last used before. The first room pass tells the latest pass's entries by
// their place, the last ones before head; it ages the others at 1000 - d,
// so that every later pass can keep all above 1000 - 2 x d. (With a
// decrement of 0 an age shows nothing, and nothing is kept.) `aged` tells
// whether a pass found any entry to age.
struct RoomRule {
  std::int16_t freshAbove;  // 1000 - d
  std::int16_t keepAbove;   // 1000 - 2 x d
  int before;               // visits left before the latest pass's entries
  bool aged = false;

  // Takes the next visit's place: is it one of the latest pass's entries?
  bool next() { return before-- <= 0; }
  bool keeps(std::int16_t acc, bool latest) const {
    return acc <= pAccFresh && acc > (latest ? keepAbove : freshAbove);
  }
};

// A sweep works through runs of visits over which neither of the ring's ends
// passes its last slot, so that a visit moves each end with one increment.
// The ends, the held summary and the entries dropped so far live in
// registers; they go back to memory when the sweep stops at an instance due
// for release, which the caller releases outside the sweep's frame: the Kill
// routines of its parts may run code that registers, holds or collects
// instances, and may nest releases deeply.
struct Pass {
  object* head;
  object* tail;
  object* const first;
  object* const last;
  std::uint64_t held = heldSummary();
  int dropped = 0;
  object due = nullptr;  // where a run stopped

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
  }
  bool isHeld(object inst) const { return (held & heldBit(inst)) && pIsHeld(inst); }
};

// The shortest run whose headers are fetched ahead. A calm collector visits
// numInst >> 8 entries a pass: 16 visits come from a ring of some 4,000.
constexpr int prefetchRun = 16;

// A run of visits from tail, each dropping or requeueing its entry at head,
// or stopping at an instance due for release (p.due; its entry is gone).
// Answers the visits made. A room pass (Room) requeues the entries its rule
// keeps untouched.
template <bool Room>
[[gnu::always_inline]] inline int visitRun(Pass& p, int run, std::int16_t d, RoomRule* room) {
  // The entries point all over the heap, and each visit reads and writes
  // its instance's header: asking for them all first lets the misses
  // overlap. A short run usually comes from a small ring, whose headers are
  // mostly in the cache already; there the requests would only cost.
  if (run >= prefetchRun)
    for (int i = 0; i < run; ++i) __builtin_prefetch(pInstRec(p.tail[i]), 1);
  for (int i = 0; i < run; ++i) {
    object inst = *p.tail++;
    [[maybe_unused]] bool latest = Room && room->next();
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
    if constexpr (Room) {
      if (room->keeps(rec->lastAcc, latest)) {
        *p.head++ = inst;
        continue;
      }
      room->aged = true;
    }
    int age = rec->lastAcc - d;
    rec->lastAcc = static_cast<std::int16_t>(age);
    if (age <= 0) [[unlikely]] {
      p.due = inst;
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

// Where a sweep stopped: the instance due for release (null once the visits
// are made or the ring is empty) and the visits still to make.
struct Stop {
  object due;
  int visits;
};

template <bool Room>
[[gnu::always_inline]] inline Stop sweep(int visits, std::int16_t d, RoomRule* room) {
  Pass p{head, tail, start, end};
  while (visits > 0 && !p.due) {
    int run = p.runLength(visits);
    if (run == 0) break;  // the ring is empty
    visits -= visitRun<Room>(p, run, d, room);
  }
  p.store();
  return {p.due, visits};
}

// Releases an instance a pass found due. Its parts' Kill routines run
// outside whatever New routine the pass runs in (a creation's collector
// step): what they create stands alone.
[[gnu::always_inline]] inline void releaseDue(object inst) {
  pOutsideNew context;
  instFree(inst);
  pNoteRelease();
  --numInst;  // only now: the Kill routines saw the entry still counted
  Killed = 1;
}

// sweep out of line, for the passes that are rare (emergency, room, traced):
// one copy of the visits for them.
template <bool Room>
[[gnu::noinline]] Stop sweepOn(int visits, std::int16_t d, RoomRule* room) {
  return sweep<Room>(visits, d, room);
}

// The rest of a pass of `quota` visits that found an instance due: release,
// sweep on, and so on; then the count of the visits made. A release nests
// inside the pass (its Kill routines may create, whose steps release, ...),
// so this is the frame a nested release costs: its callers end in it, and
// garbage's larger one is gone by then.
template <bool Room>
[[gnu::noinline]] void finishPass(Stop s, std::int16_t d, RoomRule* room, int quota) {
  do {
    releaseDue(s.due);
    if (s.visits == 0) break;              // the quota's last visit released: the usual case
    s = sweepOn<Room>(s.visits, d, room);  // its frame is gone before the next release
  } while (s.due);
  pNoteVisits(quota - s.visits);
}

int quotaOf(std::int16_t shift) {
  int visits = static_cast<std::uint16_t>(numInst) >> shift;
  return visits < 1 ? 1 : visits;
}

// A pass that is counted apart or traced: every emergency pass (ErrMem set;
// with `room`, a room pass under its rule) and, while a trace runs, every
// normal one.
[[gnu::noinline]] void watchedStep(RoomRule* room) {
  bool emergency = ErrMem != 0;
  pStepWatch watch(emergency);
  std::int16_t keptDcr = ageDcr;
  std::int16_t keptShft = shftVal;
  if (emergency) {
    ageDcr = emergencyDcr;
    shftVal = 0;
  } else {
    decay();
    stepStart = head;
  }
  int visits = quotaOf(shftVal);
  std::int16_t d = ageDcr;
  Stop s = room ? sweepOn<true>(visits, d, room) : sweepOn<false>(visits, d, nullptr);
  if (!s.due)
    pNoteVisits(visits - s.visits);
  else if (room)
    finishPass<true>(s, d, room, visits);
  else
    finishPass<false>(s, d, nullptr, visits);
  if (emergency) adjustAfterEmergency(keptDcr, keptShft);
}

// Emergency passes memErr and makeRoom run before they give up: the pass
// that follows a count above this ends the process whatever it achieved.
constexpr std::uint32_t maxEmergencyPasses = 32767;

// The wait of a registration that finds the ring full: room passes (the
// emergency passes under a RoomRule) until one drops or releases an entry.
// An instance used since the step before this creation's is never taken for
// the room; when every entry is such an instance (or held), nothing can go
// and the process ends with "Memory Allocation Error Timeout".
void makeRoom() {
  // The latest normal pass's entries: from stepStart to head, the last ones
  // the first room pass visits.
  std::ptrdiff_t latest = stepStart ? head - stepStart : 0;
  if (latest < 0) latest += end - start + 1;
  RoomRule rule{static_cast<std::int16_t>(pAccFresh - ageDcr),
                static_cast<std::int16_t>(pAccFresh - 2 * ageDcr),
                static_cast<int>(std::max<std::ptrdiff_t>(numInst - latest, 0))};
  pErrNum = pErrOUTOFMEM;
  for (std::uint32_t passes = 0; numInst == pRingMax; ++passes) {
    rule.aged = false;
    ErrMem = 1;
    watchedStep(&rule);
    if ((numInst == pRingMax && !rule.aged) || passes > maxEmergencyPasses) ExitMem();
  }
  pErrNum = pErrOK;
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
  if (numInst != pRingMax) return;
  // The entry waiting for room is a creation's: a timeout names New and the
  // class whose instance could not be registered, as one of the heap does.
  object cls = pInstRec(instance)->cls;
  pFailNoteOp("New", cls);
  pFailOn(cls);
  makeRoom();
  pFailClear();  // room was made: a later exit has nothing of this to name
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
  if (ErrMem || (POLY_HOOKS && pTraceOn)) [[unlikely]] {
    watchedStep(nullptr);
    return;
  }
  // An untraced normal pass: the count a pStepWatch keeps, and the sweep in
  // this frame, which calls nothing else while nothing is due.
  if constexpr (POLY_HOOKS) ++pCollectCounts.steps;
  decay();
  stepStart = head;
  int visits = quotaOf(shftVal);
  std::int16_t d = ageDcr;
  Stop s = sweep<false>(visits, d, nullptr);
  if (s.due) [[unlikely]] {
    finishPass<false>(s, d, nullptr, visits);
    return;
  }
  pNoteVisits(visits - s.visits);
}

object memErr(object instance) {
  pFailOn(instance);  // the receiver concerned, for a fatal text's second line
  if (pErrNum != pErrOUTOFMEM) pErrAbort();
  // Called with the ring full, it waits for room, not for a release: a pass
  // that only drops the entries of permanent instances makes room, and going
  // on until something is released would take every young instance with it,
  // or time out with a ring that holds nothing but permanent entries.
  bool ringFull = numInst == pRingMax;
  Killed = 0;
  for (std::uint32_t passes = 0; !Killed && !(ringFull && numInst < pRingMax); ++passes) {
    ErrMem = 1;
    garbage();
    if (passes > maxEmergencyPasses) ExitMem();
  }
  pErrNum = pErrOK;
  pFailClear();
  return nullptr;
}
