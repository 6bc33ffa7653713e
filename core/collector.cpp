// Instance registry, ageing and the incremental collector.
#include "core/collector.h"

#include "core/collector_internal.h"
#include "core/dispatch.h"
#include "core/error.h"
#include "core/instance.h"
#include "core/ops.h"
#include "platform/heap.h"

pRingEntry* start = nullptr;
pRingEntry* end = nullptr;
pRingEntry* head = nullptr;
pRingEntry* tail = nullptr;
std::int16_t numInst = 0;

// Ageing: an unused instance survives about 1000 / ageDcr visits of its
// entry, and its entry is visited once every 2^shftVal creations.
std::int16_t ageDcr = 32;
std::int16_t shftVal = 8;
std::int32_t timeVal = 1000;

std::int16_t ErrMem = 0;
std::int16_t Killed = 0;
bool pStressCollect = false;

namespace {

// The emergency pass subtracts this from every entry: an unused instance is
// gone within five such passes (1000 - 4 x 249 = 4).
constexpr std::int16_t emergencyDcr = 249;
constexpr std::int32_t decayPeriod = 1000;  // normal passes between two decays

// Per bucket of handles, the entries whose header took its age back since
// their last visit. Small enough to stay in the first-level cache beside the
// ring's two streams; a multiplicative hash spreads neighbouring records.
std::uint16_t agesBack[pAgeBackBuckets];
constexpr int bucketShift = 64 - 12;
static_assert(pAgeBackBuckets == 1 << (64 - bucketShift));

int bucketOf(object inst) {
  auto h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(inst));
  return static_cast<int>((h * 0x9E3779B97F4A7C15u) >> bucketShift);
}

pRingEntry* advance(pRingEntry* slot) { return slot == end ? start : slot + 1; }

void makeRing() {
  start = static_cast<pRingEntry*>(heapZalloc(pRingSlots * sizeof(pRingEntry)));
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
  if (ageDcr < 32) {
    ageDcr = 48;
    if (shftVal < 8) ++shftVal;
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
      ageDcr = 124;
      if (keptShft > 0) shftVal = static_cast<std::int16_t>(keptShft - 1);
    }
  }
  ErrMem = 0;
}

// A pass keeps the ring's ends in registers. They go back to memory around
// every release: the Kill routines of the released instance's parts may run
// code that registers or collects instances itself.
struct Pass {
  pRingEntry* head;
  pRingEntry* tail;
  pRingEntry* const first;
  pRingEntry* const last;

  pRingEntry* next(pRingEntry* slot) const { return slot == last ? first : slot + 1; }
  void requeue(pRingEntry e) {
    *head = e;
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

// The end of a visit, once the new age is known: release at 0 or less, drop
// the entry above 1000 (permanent), else requeue with the age in the entry.
void settle(Pass& p, object inst, int age) {
  instType* rec = pInstRec(inst);
  if (age <= 0) {
    rec->lastAcc = static_cast<std::int16_t>(age);
    p.release(inst);
    --numInst;
    Killed = 1;
  } else if (age > 1000) {
    rec->lastAcc = static_cast<std::int16_t>(age);
    --numInst;  // permanent: the entry goes, the instance lives on
  } else {
    rec->lastAcc = pAgeInRing;
    p.requeue({inst, age});
  }
}

// A visit that reads the header: the entry is new, or its header may have
// taken the age back (a use, Kill, makePerm), or the instance is due.
void visitHeader(Pass& p, pRingEntry e, std::int16_t d) {
  object inst = e.inst();
  if (!pIsInstance(inst)) {
    --numInst;
    return;
  }
  if (pIsHeld(inst)) {
    // Running code holds it in a local: in use, whatever its age says.
    p.requeue(e);
    return;
  }
  int age = e.age();
  std::int16_t inHeader = pInstRec(inst)->lastAcc;
  if (inHeader != pAgeInRing) {
    if (age != pAgeInHeader) --agesBack[bucketOf(inst)];  // counted by pAgeBack
    age = inHeader;
  }
  settle(p, inst, age - d);
}

// Does the visit of `e` need its instance's header? A new entry's age is 0.
bool needsHeader(pRingEntry e, std::int16_t d) {
  return e.age() - d <= 0 || agesBack[bucketOf(e.inst())] != 0;
}

// Set while a chain of holds is too deep for HeldMarks: every visit then
// goes through the header and looks at the holds itself.
bool holdsUnmarked = false;

// One visit of the entry at tail: release, drop, or requeue at head. Most
// entries belong to instances that nobody used since the last visit: their
// age is in the entry, and the visit touches the ring alone.
void visit(Pass& p, std::int16_t d) {
  pRingEntry e = *p.tail;
  p.tail = p.next(p.tail);
  if (needsHeader(e, d) || holdsUnmarked) [[unlikely]]
    visitHeader(p, e, d);
  else
    p.requeue({e.inst(), e.age() - d});
}

// The instances that running code holds count in agesBack for the length
// of a pass, so that their visits take the way through the header, which
// looks at the holds. A pass leaves the chain of holds as it found it.
class HeldMarks {
 public:
  HeldMarks() : keptUnmarked_(holdsUnmarked) {
    for (const pHoldLink* l = pHeldTop; l; l = l->prev) {
      if (!l->inst) continue;
      if (count_ == most) {
        holdsUnmarked = true;
        break;
      }
      marked_[count_++] = l->inst;
    }
    for (int i = 0; i < count_; ++i) ++agesBack[bucketOf(marked_[i])];
  }
  ~HeldMarks() {
    for (int i = 0; i < count_; ++i) --agesBack[bucketOf(marked_[i])];
    holdsUnmarked = keptUnmarked_;
  }
  HeldMarks(const HeldMarks&) = delete;
  HeldMarks& operator=(const HeldMarks&) = delete;

 private:
  static constexpr int most = 16;  // New routines nest far less deep
  object marked_[most];
  int count_ = 0;
  bool keptUnmarked_;
};

// The visits that read a header find it on a line far from the ring. The
// entries a few visits ahead tell which of them will: fetching those headers
// early lets their misses overlap. The look-ahead runs on from one pass to the
// next (fetchedTo), so each entry is looked at once. A prefetch never faults,
// so the stale slots past head that the look-ahead may touch do no harm.
constexpr int lookAhead = 16;
pRingEntry* fetchedTo = nullptr;

void visitAll(int visits, std::int16_t d) {
  Pass p{head, tail, start, end};
  HeldMarks held;
  pRingEntry* ahead = fetchedTo;
  auto lead = [&] {
    std::ptrdiff_t n = ahead - p.tail;
    return n >= 0 ? n : n + (p.last - p.first + 1);
  };
  if (!ahead || lead() > lookAhead) ahead = p.tail;
  auto fetch = [&] {
    pRingEntry e = *ahead;
    if (e.age() - d <= 0) __builtin_prefetch(e.inst(), 1);
    ahead = p.next(ahead);
  };
  while (lead() < lookAhead) fetch();
  for (; visits > 0 && p.head != p.tail; --visits) {
    fetch();
    visit(p, d);
  }
  fetchedTo = ahead;
  head = p.head;
  tail = p.tail;
}

}  // namespace

int pAgeBackBucket(object inst) { return bucketOf(inst); }
std::uint16_t pAgeBackCount(int bucket) { return agesBack[bucket]; }

void pAgeBack(object inst) { ++agesBack[bucketOf(inst)]; }

std::int16_t pAgeOf(object inst) {
  std::int16_t age = pInstRec(inst)->lastAcc;
  if (age != pAgeInRing) return age;
  for (pRingEntry* slot = tail; slot != head; slot = advance(slot))
    if (slot->inst() == inst) return slot->age();
  return age;
}

void pSetAge(object inst, std::int16_t age) {
  instType* rec = pInstRec(inst);
  if (rec->lastAcc == pAgeInRing) pAgeBack(inst);
  rec->lastAcc = age;
}

bool pHasKill(object cls) { return pSearch(pKillPR, pKillNA, cls) != nullptr; }

void addInst(object instance) {
  pCheckInst(instance);
  instType* rec = pInstRec(instance);
  if (pHasKill(rec->cls)) {
    rec->lastAcc = 32766;
    return;
  }
  rec->lastAcc = 1000;
  if (!start) makeRing();
  while (numInst == pRingMax) {
    pErrNum = pErrOUTOFMEM;
    memErr(instance);
  }
  *head = {instance, pAgeInHeader};
  head = advance(head);
  ++numInst;
}

void makePerm(object instance) {
  pCheckInst(instance);
  instType* rec = pInstRec(instance);
  // Above 1000 the instance has no entry to wait for (a part, a permanent
  // instance whose entry is gone) or keeps its 32767: killInst must go on
  // seeing whether an entry may remain, or a Kill would never release it.
  if (rec->lastAcc > 1000) return;
  rec->lastAcc = pHasKill(rec->cls) ? 32766 : 32767;
}

void garbage() {
  if (!start) return;
  bool emergency = ErrMem != 0;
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
