// Deadlines of the kernel: sleeping tasks and timed waits, one a slot, due earliest first.
#include "mtask/deadline_internal.h"

#include "classes/dllist_internal.h"
#include "mtask/kernel_internal.h"
#include "mtask/slots.h"
#include "mtask/thread_internal.h"
#include "mtask/waitany_internal.h"
#include "platform/clock.h"

int deadlineCount = 0;

namespace {

// One per slot: a task has at most one deadline at a time.
struct Deadline {
  std::uint64_t at;   // clockNs's nanoseconds
  std::uint64_t seq;  // the order deadlines were set in, for equal ones
  object thread;      // null while none is set
  object waitList;    // the semaphore's list of a timed wait; null for a sleep
  bool ranOut;        // the last timed wait of the slot ended by its deadline
};

Deadline* deadlines = nullptr;  // entry k: slot k's; made by deadlineSlotsIni
std::uint64_t setCount = 0;

// The slot of the earliest deadline set, or -1.
int firstSlot() {
  int first = -1;
  for (int k = 0; k < taskSlotsIn; ++k) {
    const Deadline& d = deadlines[k];
    if (!d.thread) continue;
    if (first < 0 || d.at < deadlines[first].at ||
        (d.at == deadlines[first].at && d.seq < deadlines[first].seq))
      first = k;
  }
  return first;
}

// The deadline of a slot's Thread, or null for a handle that is none.
Deadline* deadlineOf(object thread) {
  ThreadVars* v = liveThreadVars(thread);
  return v && isTaskSlot(v->stkIndx) ? &deadlines[v->stkIndx] : nullptr;
}

void clear(Deadline& d) {
  d.thread = nullptr;
  d.waitList = nullptr;
  --deadlineCount;
}

// The deadline passed: its Thread out of the waiting list, the deadline gone.
object pass(Deadline& d) {
  object thread = d.thread;
  if (d.waitList) {
    dlUnLnkLink(d.waitList, threadLink(thread));
    d.ranOut = true;
  } else {
    waitAnyTimedOut(thread);  // a sleep, or a WaitAny's stand-ins to take out
  }
  clear(d);
  return thread;
}

}  // namespace

std::uint64_t deadlineAfter(std::int32_t ms) { return clockNs() + deadlineNsOfMs(ms); }  // ms > 0

void deadlineSet(ThreadVars* v, object thread, std::uint64_t at, object waitList) {
  Deadline& d = deadlines[v->stkIndx];
  if (!d.thread) ++deadlineCount;  // a running task has none: this is only for safety
  d = {at, setCount++, thread, waitList, false};
}

void deadlineDrop(object thread) {
  Deadline* d = deadlineOf(thread);
  if (d && d->thread == thread) clear(*d);
}

bool deadlineRanOut(ThreadVars* v) {
  Deadline& d = deadlines[v->stkIndx];
  bool ranOut = d.ranOut;
  d.ranOut = false;
  return ranOut;
}

object deadlineTakeDue(std::uint64_t now) {
  int k = firstSlot();
  return k >= 0 && deadlines[k].at <= now ? pass(deadlines[k]) : nullptr;
}

std::uint64_t deadlineFirst() { return deadlines[firstSlot()].at; }

bool deadlineSleeps(object thread) {
  const Deadline* d = deadlineOf(thread);
  return d && d->thread == thread && !d->waitList;
}

void deadlineSlotsIni() { deadlines = slotTable<Deadline>(); }
