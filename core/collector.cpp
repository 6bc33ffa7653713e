// Instance registry, ageing, the incremental collector and the emergency collection.
#include "core/collector.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/collector_internal.h"
#include "core/dispatch.h"
#include "core/error.h"
#include "core/instance.h"
#include "core/optables.h"
#include "core/trace.h"
#include "platform/heap.h"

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
pCollectorType pCollector;
static_assert(pCollectorType{}.ageDcr == floorDcr && pCollectorType{}.shftVal == maxShft &&
              pCollectorType{}.timeVal == decayPeriod);
bool pStressCollect = false;

namespace {

// The record under a short name, for the code that reads little else.
constexpr pCollectorType& gc = pCollector;

object* advance(object* slot) { return slot == gc.end ? gc.start : slot + 1; }
object* retreat(object* slot) { return slot == gc.start ? gc.end : slot - 1; }

void makeRing() {
  gc.start = static_cast<object*>(heapZalloc(pRingSlots * sizeof(object)));
  if (!gc.start) ExitMem();
  gc.head = gc.tail = gc.start;
  gc.end = gc.start + pRingSlots - 2;
  gc.numInst = 0;
  traceCountFrom(&gc.numInst);  // what the trace's counters show from now on
}

// Every 1000 normal passes the decrement shrinks by a quarter; below 32 it
// jumps to 48 and the visit quota halves (shftVal grows, up to 8).
[[gnu::always_inline]] inline void decay() {
  if (--gc.timeVal > 0) return;
  gc.timeVal = decayPeriod;
  gc.ageDcr = static_cast<std::int16_t>(gc.ageDcr - gc.ageDcr / 4);
  if (gc.ageDcr < floorDcr) {
    gc.ageDcr = restartDcr;
    if (gc.shftVal < maxShft) ++gc.shftVal;
  }
}

// After an emergency pass that released something the decrement rises by
// half; past 249 it drops to 124 and the quota doubles (shftVal shrinks).
void adjustAfterEmergency(std::int16_t keptDcr, std::int16_t keptShft) {
  gc.ageDcr = keptDcr;
  gc.shftVal = keptShft;
  if (gc.Killed) {
    gc.ageDcr = static_cast<std::int16_t>(keptDcr + keptDcr / 2);
    if (gc.ageDcr > emergencyDcr) {
      gc.ageDcr = calmDcr;
      if (keptShft > 0) gc.shftVal = static_cast<std::int16_t>(keptShft - 1);
    }
  }
  gc.ErrMem = 0;
}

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

// What a visit does with its entry.
enum class Visit { requeue, drop, due };

// A visit in full: an entry whose instance is gone (its verify word no
// longer that of the handle) is dropped; a held instance, in use whatever
// its age says, keeps its entry untouched, and so does one that a room
// pass's rule keeps; any other loses d, and is due at 0 or less, dropped
// as permanent above 1000, requeued otherwise.
template <bool Room>
[[gnu::always_inline]] inline Visit visit(object inst, std::int16_t d, RoomRule* room) {
  [[maybe_unused]] bool latest = Room && room->next();
  if (!pNamesLive(inst)) return Visit::drop;
  instType* rec = pInstRec(inst);
  if (rec->held) return Visit::requeue;
  if constexpr (Room) {
    if (room->keeps(rec->lastAcc, latest)) return Visit::requeue;
    room->aged = true;
  }
  int age = rec->lastAcc - d;
  rec->lastAcc = static_cast<std::int16_t>(age);
  if (age <= 0) return Visit::due;
  return age > pAccFresh ? Visit::drop : Visit::requeue;
}

// The common visit, told by one test of the header's first eight bytes,
// which hold lastAcc, verify and held in this order: on a little-endian
// system their word minus (verify's place holding the handle's verify word,
// lastAcc's d + 1) is lastAcc - d - 1 below 1000 - d exactly when verify is
// the handle's, held is 0 and lastAcc - d is 1 to 1000, so that the visit
// only ages the instance and requeues its entry. Other upper bits, or
// another lastAcc, give a word beyond (at least 2^16 - d - 1 when the upper
// bits are larger, a wrapped one when they or lastAcc are smaller). Where
// the test cannot serve (a big-endian system, a decrement outside 0 to 999)
// every visit is the full one.
static_assert(offsetof(instType, lastAcc) == 0 && offsetof(instType, verify) == 2 &&
              offsetof(instType, held) == 4 && offsetof(instType, cls) == 8);
constexpr bool wordOrder = std::endian::native == std::endian::little;

struct CommonTest {
  std::uint64_t low;   // d + 1
  std::uint64_t span;  // 1000 - d, or 0 where the test cannot serve
  explicit CommonTest(std::int16_t d)
      : low(static_cast<std::uint64_t>(d) + 1),
        span(wordOrder && d >= 0 && d < pAccFresh ? static_cast<std::uint64_t>(pAccFresh - d) : 0) {
  }
  bool holds(object inst, const instType* rec) const {
    std::uint64_t word;
    std::memcpy(&word, rec, sizeof word);
    std::uint64_t verify = static_cast<std::uint32_t>(pVerifyFor(inst)) << 16;
    return word - (verify | low) < span;
  }
};

// The common visits of a run, from entry i (counted from -run up to 0, from
// the slot past the run) on until one is not, requeued at to[i]: answers
// the entry it stopped at, 0 when all were. Out of line, the loop keeps to
// as few instructions as the visit needs (sixteen with GCC on x86-64); in
// its callers' larger bodies the compiler keeps values for the full visit that
// cost the common one two more.
[[gnu::noinline]] std::ptrdiff_t commonVisits(const object* from, object* to, std::ptrdiff_t i,
                                              std::int16_t d, CommonTest common) {
  for (; i != 0; ++i) {
    object inst = from[i];
    instType* rec = pKnownRec(inst);
    if (!common.holds(inst, rec)) [[unlikely]]
      break;
    rec->lastAcc = static_cast<std::int16_t>(rec->lastAcc - d);
    to[i] = inst;
  }
  return i;
}

// The shortest run whose headers are fetched ahead. A calm collector visits
// numInst >> 8 entries a pass: 16 visits come from a ring of some 4,000.
constexpr int prefetchRun = 16;

// The entries point all over the heap, and each visit reads and writes its
// instance's header: asking for them all first lets the misses overlap. A
// short run usually comes from a small ring, whose headers are mostly in
// the cache already; there the requests would only cost.
[[gnu::always_inline]] inline void prefetch(const object* entries, int run) {
  if (run >= prefetchRun)
    for (int i = 0; i < run; ++i) __builtin_prefetch(pKnownRec(entries[i]), 1);
}

// What a run of visits did: where the ring's ends moved to (before any
// wrap), the entries it dropped and the instance due for release at which
// it stopped (null when it made all its visits; the due one's entry is gone
// too, and counted in neither).
struct Run {
  object* tail;
  object* head;
  int dropped;
  object due;
};

// `run` visits from tail, each dropping or requeueing its entry at head, or
// stopping at an instance due for release, over slots in which neither end
// passes the ring's last slot. In a normal or emergency pass the common
// visit takes the one test; a room pass visits in full under its rule. The
// run's entries are counted from -run up to 0, from the slot past them;
// each goes to a slot as far from it as head was from tail, less the
// entries gone so far.
template <bool Room>
[[gnu::always_inline]] inline Run visitRun(object* tail, object* head, int run, std::int16_t d,
                                           RoomRule* room) {
  prefetch(tail, run);
  [[maybe_unused]] const CommonTest common(d);
  object* const from = tail + run;
  object* to = head + run;
  std::ptrdiff_t i = -run;
  int dropped = 0;
  object due = nullptr;
  for (;;) {
    if constexpr (!Room) i = commonVisits(from, to, i, d, common);
    if (i == 0) break;
    object inst = from[i];
    Visit v = visit<Room>(inst, d, room);
    if (v == Visit::requeue) {
      to[i++] = inst;
      continue;
    }
    --to;  // the entry goes
    ++i;
    if (v == Visit::due) {
      due = inst;
      break;
    }
    ++dropped;
  }
  return {from + i, to + i, dropped, due};
}

// Where a sweep stopped: the instance due for release (null once the visits
// are made or the ring is empty) and the visits still to make.
struct Stop {
  object due;
  std::ptrdiff_t visits;  // a full word: no merging with the handle's register
};

// Visits the next run may make from these ends: no more than `visits`,
// than there are entries (so that the ring cannot run empty inside it), or
// than either end has slots left before the ring's last. (With head behind
// tail in the block, the entries are more than tail's slots left.)
int runLength(const object* tail, const object* head, int visits) {
  const object* past = gc.end + 1;
  std::ptrdiff_t n = (head >= tail ? head : past) - tail;
  n = std::min(n, past - head);
  return static_cast<int>(std::min<std::ptrdiff_t>(n, visits));
}

// A sweep of `visits` visits from tail in runs. The ends and the entries
// dropped go back to the record after each run, before the caller releases
// an instance due outside the sweep's frame: the Kill routines of its parts
// may run code that registers, holds or collects instances, and may nest
// releases deeply.
template <bool Room>
[[gnu::always_inline]] inline Stop sweep(int visits, std::int16_t d, RoomRule* room) {
  object* tail = gc.tail;
  object* head = gc.head;
  for (;;) {
    int run = runLength(tail, head, visits);
    if (run == 0) return {nullptr, visits};  // done, or the ring is empty
    Run r = visitRun<Room>(tail, head, run, d, room);
    visits -= static_cast<int>(r.tail - tail);
    // An end that stepped past the last slot starts again at the first.
    tail = r.tail > gc.end ? gc.start : r.tail;
    head = r.head > gc.end ? gc.start : r.head;
    gc.tail = tail;
    gc.head = head;
    gc.numInst = static_cast<std::int16_t>(gc.numInst - r.dropped);
    if (r.due || visits == 0) return {r.due, visits};
  }
}

// sweep out of line: the passes that are rare (emergency, room, traced) and
// a sweep whose visits take an end past the ring's last slot.
template <bool Room>
[[gnu::noinline]] Stop sweepOn(int visits, std::int16_t d, RoomRule* room) {
  return sweep<Room>(visits, d, room);
}

// Do `visits` visits from these ends fit before either end wraps (nearly
// always)? The tests compare the places past the run with the slot past the
// ring's last and with head, without differences of addresses to scale. As
// numbers: a run that does not fit would point beyond the block.
[[gnu::always_inline]] inline bool runFits(const object* tail, const object* head, int visits) {
  auto at = [](const object* slot) { return reinterpret_cast<std::uintptr_t>(slot); };
  std::uintptr_t bytes = static_cast<std::uintptr_t>(visits) * sizeof(object);
  std::uintptr_t fromAt = at(tail) + bytes;
  std::uintptr_t toAt = at(head) + bytes;
  const object* past = gc.end + 1;
  return toAt <= at(past) && fromAt <= at(head >= tail ? head : past);
}

// The one run of a normal pass that fits, from entry i of its `visits` on
// (counted from -visits up to 0, from the slot past the run; those before i
// are made), calling nothing but the common visits' loop, the ends kept in
// registers and stored once. Entry i, which is not a common visit, has been
// visited in full already, with the outcome v.
[[gnu::always_inline]] inline Stop sweepAfter(std::ptrdiff_t i, Visit v, int visits,
                                              std::int16_t d) {
  object* tail = gc.tail;
  object* head = gc.head;
  const CommonTest common(d);
  object* const from = tail + visits;
  object* to = head + visits;
  int dropped = 0;
  object due = nullptr;
  for (;;) {
    object inst = from[i++];
    if (v == Visit::requeue) {
      to[i - 1] = inst;
    } else {
      --to;  // the entry goes
      if (v == Visit::due) {
        due = inst;
        break;
      }
      ++dropped;
    }
    i = commonVisits(from, to, i, d, common);
    if (i == 0) break;
    v = visit<false>(from[i], d, nullptr);
  }
  tail = from + i;
  head = to + i;
  gc.tail = tail > gc.end ? gc.start : tail;
  gc.head = head > gc.end ? gc.start : head;
  if (dropped) gc.numInst = static_cast<std::int16_t>(gc.numInst - dropped);
  return {due, -i};
}

// sweepAfter from entry i, which is known not to be a common visit: visited
// in full first.
[[gnu::always_inline]] inline Stop commonSweepFrom(std::ptrdiff_t i, int visits, std::int16_t d) {
  return sweepAfter(i, visit<false>(gc.tail[visits + i], d, nullptr), visits, d);
}

// The common visits of a run in the caller's own body: commonVisits in
// line, for a caller that calls nothing while they go on, whose values
// then stay in registers that need no saving. Answers the entry it stopped
// at, 0 when all were common.
[[gnu::always_inline]] inline std::ptrdiff_t commonRun(const object* from, object* to,
                                                       std::ptrdiff_t i, std::int16_t d) {
  const CommonTest common(d);
  auto visited = [&](std::ptrdiff_t k) {
    object inst = from[k];
    instType* rec = pKnownRec(inst);
    if (!common.holds(inst, rec)) [[unlikely]]
      return false;
    rec->lastAcc = static_cast<std::int16_t>(rec->lastAcc - d);
    to[k] = inst;
    return true;
  };
  // Two visits a round, after one that makes the count even: one step and
  // test of the count serve both.
  if (i & 1) {
    if (!visited(i)) [[unlikely]]
      return i;
    ++i;
  }
  for (; i != 0; i += 2) {
    if (!visited(i)) [[unlikely]]
      return i;
    if (!visited(i + 1)) [[unlikely]]
      return i + 1;
  }
  return 0;
}

// What is left of a sweepRest from entry i on, which is not a common visit.
[[gnu::noinline]] Stop restFrom(std::ptrdiff_t i, int visits, std::int16_t d) {
  return commonSweepFrom(i, visits, d);
}

// The rest of a pass after a release, in finishPass's body: the common
// visits of a run that fits are made in line, and what follows the first
// that is not in restFrom. (In line it spares a call and a frame of saved
// registers at every release; finishPass's frame, which every nested release
// stacks, grows by 16 bytes with it.)
[[gnu::always_inline]] inline Stop sweepRest(int visits, std::int16_t d) {
  object* tail = gc.tail;
  object* head = gc.head;
  if (!runFits(tail, head, visits)) [[unlikely]]
    return sweepOn<false>(visits, d, nullptr);
  object* const from = tail + visits;
  object* const to = head + visits;
  if (std::ptrdiff_t i = commonRun(from, to, -visits, d)) [[unlikely]]
    return restFrom(i, visits, d);
  asm("" ::: "memory");  // the record read again, as in garbage
  gc.tail = from > gc.end ? gc.start : from;
  gc.head = to > gc.end ? gc.start : to;
  return {nullptr, 0};
}

// Releases an instance a pass found due. Its parts' Kill routines run
// outside whatever New routine the pass runs in (a creation's collector
// step): what they create stands alone.
[[gnu::always_inline]] inline void releaseDue(object inst) {
  pOutsideNew context;
  instFree(inst);
  pNoteRelease();
  --gc.numInst;  // only now: the Kill routines saw the entry still counted
  gc.Killed = 1;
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
    if (s.visits == 0) break;  // the quota's last visit released: the usual case
    // The sweep runs in this frame, between the releases.
    int left = static_cast<int>(s.visits);
    s = Room ? sweepOn<true>(left, d, room) : sweepRest(left, d);
  } while (s.due);
  pNoteVisits(quota - static_cast<int>(s.visits));
}

int quotaOf(std::int16_t shift) {
  int visits = static_cast<std::uint16_t>(gc.numInst) >> shift;
  return visits < 1 ? 1 : visits;
}

// A pass that is counted apart or traced: every emergency pass (ErrMem set;
// with `room`, a room pass under its rule) and, while a trace runs, every
// normal one.
[[gnu::noinline]] void watchedStep(RoomRule* room) {
  bool emergency = gc.ErrMem != 0;
  pStepWatch watch(emergency);
  std::int16_t keptDcr = gc.ageDcr;
  std::int16_t keptShft = gc.shftVal;
  if (emergency) {
    gc.ageDcr = emergencyDcr;
    gc.shftVal = 0;
  } else {
    decay();
    gc.stepStart = gc.head;
  }
  int visits = quotaOf(gc.shftVal);
  std::int16_t d = gc.ageDcr;
  Stop s = room ? sweepOn<true>(visits, d, room) : sweepOn<false>(visits, d, nullptr);
  if (!s.due)
    pNoteVisits(visits - static_cast<int>(s.visits));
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
  std::ptrdiff_t latest = gc.stepStart ? gc.head - gc.stepStart : 0;
  if (latest < 0) latest += gc.end - gc.start + 1;
  RoomRule rule{static_cast<std::int16_t>(pAccFresh - gc.ageDcr),
                static_cast<std::int16_t>(pAccFresh - 2 * gc.ageDcr),
                static_cast<int>(std::max<std::ptrdiff_t>(gc.numInst - latest, 0))};
  pErrNum = pErrOUTOFMEM;
  for (std::uint32_t passes = 0; gc.numInst == pRingMax; ++passes) {
    rule.aged = false;
    gc.ErrMem = 1;
    watchedStep(&rule);
    if ((gc.numInst == pRingMax && !rule.aged) || passes > maxEmergencyPasses) ExitMem();
  }
  pErrNum = pErrOK;
}

}  // namespace

pKillKnownType pKillKnown;

bool pHasKillSearch(object cls) {
  if (pCacheSearch(pKillPR, pKillNA, cls)) return true;
  // Stamps given for another table say nothing of this one.
  if (pKillPR != pKillKnown.root || pKillNA != pKillKnown.NAlias) {
    pMoveClassStamp();
    pKillKnown = {pKillPR, pKillNA};
  }
  if (pClassStamp != pStampsSpent) pClassRec(cls)->killStamp = pClassStamp;
  return false;
}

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
  if (!gc.start) makeRing();
  if (gc.numInst != pRingMax) return;
  // The entry waiting for room is a creation's: a timeout names New and the
  // class whose instance could not be registered, as one of the heap does.
  object cls = pInstRec(instance)->cls;
  pFailNoteOp("New", cls);
  pFailOn(cls);
  makeRoom();
  pFailClear();  // room was made: a later exit has nothing of this to name
}

void dropInst(object instance) {
  if (!gc.start) return;
  // The entry is near head (made moments ago) unless passes have requeued it.
  for (object* slot = gc.head; slot != gc.tail;) {
    slot = retreat(slot);
    if (*slot != instance) continue;
    for (object* next = advance(slot); next != gc.head; slot = next, next = advance(next))
      *slot = *next;
    gc.head = slot;
    --gc.numInst;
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

namespace {

// The pass of garbage that it does not make itself: none before the ring
// exists, an emergency or traced one.
[[gnu::noinline]] void rareStep() {
  if (gc.start) watchedStep(nullptr);
}

// What a normal pass found: the release of the instance due, and the rest
// of the pass; or the count of its visits.
[[gnu::always_inline]] inline void passEnd(Stop s, std::int16_t d, int quota) {
  if (s.due) [[unlikely]] {
    finishPass<false>(s, d, nullptr, quota);
    return;
  }
  pNoteVisits(quota - static_cast<int>(s.visits));
}

// A normal pass whose run would take an end past the ring's last slot.
[[gnu::noinline]] void unevenPass(int quota) {
  std::int16_t d = gc.ageDcr;
  passEnd(sweepOn<false>(quota, d, nullptr), d, quota);
}

// The rest of a normal pass after the full visit of entry i with outcome v,
// which does not release: out of line, so that passOn needs no registers
// saved on its way to a release.
[[gnu::noinline]] void passAfter(std::ptrdiff_t i, Visit v, int quota, std::int16_t d) {
  passEnd(sweepAfter(i, v, quota, d), d, quota);
}

// The rest of a normal pass whose common visits stopped at entry i of the
// quota's run (counted from -quota up to 0, from the slot past it): the ends
// in the record are still those the pass began with, and the visits before i
// are made. The usual such entry is an instance due for release, which takes
// no more than storing the ends before finishPass.
[[gnu::noinline]] void passOn(std::ptrdiff_t i, int quota) {
  std::int16_t d = gc.ageDcr;
  object* from = gc.tail + quota;
  object inst = from[i];
  Visit v = visit<false>(inst, d, nullptr);
  if (v != Visit::due) [[unlikely]]
    return passAfter(i, v, quota, d);
  object* tail = from + i + 1;
  object* head = gc.head + quota + i;  // the entry goes
  gc.tail = tail > gc.end ? gc.start : tail;
  gc.head = head > gc.end ? gc.start : head;
  finishPass<false>({inst, -(i + 1)}, d, nullptr, quota);
}

}  // namespace

void garbage() {
  if (!gc.start || gc.ErrMem || (POLY_HOOKS && pTraceOn)) [[unlikely]] {
    rareStep();
    return;
  }
  // An untraced normal pass: the count a pStepWatch keeps, then the common
  // case, a quota that fits before either end of the ring wraps, whose
  // visits are all common ones, made here without a frame of registers to
  // save. At the first visit that is not, what is left of the pass goes on
  // out of line (and a release in a frame of its own).
  if constexpr (POLY_HOOKS) ++pCollectCounts.steps;
  decay();
  int quota = quotaOf(gc.shftVal);
  object* tail = gc.tail;
  object* head = gc.head;
  gc.stepStart = head;
  if (!runFits(tail, head, quota)) [[unlikely]]
    return unevenPass(quota);
  std::int16_t d = gc.ageDcr;
  object* const from = tail + quota;
  object* const to = head + quota;
  if (std::ptrdiff_t i = commonRun(from, to, -quota, d)) [[unlikely]]
    return passOn(i, quota);
  // The record's fields are read again here rather than kept through the
  // loop: its registers then need no saving.
  asm("" ::: "memory");
  pNoteVisits(static_cast<int>(from - gc.tail));
  gc.tail = from > gc.end ? gc.start : from;
  gc.head = to > gc.end ? gc.start : to;
}

object memErr(object instance) {
  pFailOn(instance);  // the receiver concerned, for a fatal text's second line
  if (pErrNum != pErrOUTOFMEM) pErrAbort();
  // Called with the ring full, it waits for room, not for a release: a pass
  // that only drops the entries of permanent instances makes room, and going
  // on until something is released would take every young instance with it,
  // or time out with a ring that holds nothing but permanent entries.
  bool ringFull = gc.numInst == pRingMax;
  gc.Killed = 0;
  for (std::uint32_t passes = 0; !gc.Killed && !(ringFull && gc.numInst < pRingMax); ++passes) {
    gc.ErrMem = 1;
    garbage();
    if (passes > maxEmergencyPasses) ExitMem();
  }
  pErrNum = pErrOK;
  pFailClear();
  return nullptr;
}
