// Deadlines of the kernel: sleeping tasks and timed waits, passed earliest first; the Sleep family.
#include "mtask/deadline.h"

#include "mtask/deadline_internal.h"
#include "mtask/kernel_internal.h"
#include "mtask/mtask.h"
#include "mtask/ownthread_internal.h"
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

Deadline deadlines[taskSlotCount] = {};
std::uint64_t setCount = 0;

constexpr std::uint64_t nsPerMs = 1'000'000;

// The largest time in ms whose nanoseconds the clock's count holds.
constexpr std::int64_t lastMs = static_cast<std::int64_t>(UINT64_MAX / nsPerMs);

// The clock's nanoseconds of ms milliseconds (0 or more): the one ms -> ns
// of the kernel. Past lastMs the product would wrap round to a time long
// gone: such a time is the clock's last, which it never reaches.
constexpr std::uint64_t nsOfMs(std::int64_t ms) {
  return ms > lastMs ? UINT64_MAX : static_cast<std::uint64_t>(ms) * nsPerMs;
}
static_assert(nsOfMs(3) == 3'000'000 && nsOfMs(lastMs + 1) == UINT64_MAX);

// The slot of the earliest deadline set, or -1.
int firstSlot() {
  int first = -1;
  for (int k = 0; k < taskSlotCount; ++k) {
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

// The deadline passed: out of the waiting list, no longer blocked, ready.
void pass(Deadline& d) {
  object thread = d.thread;
  TaskRec t(thread);
  if (d.waitList) {
    dlUnLnkLink(d.waitList, threadLink(thread));
    d.ranOut = true;
  }
  clear(d);
  t.flipBlocked();
  t.queueIn(taskSys[t.queue()]);
}

}  // namespace

std::uint64_t deadlineAfter(std::int32_t ms) { return clockNs() + nsOfMs(ms); }  // ms > 0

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

void deadlinesDue(std::uint64_t now) {
  for (int k = firstSlot(); k >= 0 && deadlines[k].at <= now; k = firstSlot()) pass(deadlines[k]);
}

std::uint64_t deadlineFirst() { return deadlines[firstSlot()].at; }

namespace {

object sleepTo(object curTask, std::uint64_t at, const char* who) {
  ThreadVars* v = slotThread(curTask);
  if (!(v->flags & threadCurrent)) kernelNotRunning(who);
  v->flags |= threadBlocked;  // not queued by Schedule, as in a semaphore's wait
  deadlineSet(v, curTask, at, nullptr);
  return Schedule(curTask);
}

}  // namespace

object Sleep(object curTask, pFit<std::int32_t> fit) {
  std::int32_t ms = fit;
  if (ms <= 0) {
    kernelOwnThread(curTask, "Sleep");
    return Schedule(curTask);
  }
  return sleepTo(curTask, deadlineAfter(ms), "Sleep");
}

std::int64_t TimeMs() { return static_cast<std::int64_t>(clockNs() / nsPerMs); }

object SleepUntil(object curTask, std::int64_t until) {
  std::uint64_t at = nsOfMs(until);
  if (until < 0 || at <= clockNs()) {
    kernelOwnThread(curTask, "SleepUntil");
    return Schedule(curTask);
  }
  return sleepTo(curTask, at, "SleepUntil");
}

bool Sleeping(object thread) {
  const Deadline* d = deadlineOf(thread);
  return d && d->thread == thread && !d->waitList;
}
