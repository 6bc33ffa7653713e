// Deadlines of the kernel: sleeping tasks and timed waits, passed earliest first.
#include "mtask/kernel_internal.h"
#include "mtask/mtask.h"
#include "platform/clock.h"
#include "platform/taskstack.h"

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
    kernelList::unlnk(d.waitList, pParts(thread)[0]);
    d.ranOut = true;
  }
  clear(d);
  t.flipBlocked();
  t.queueIn(taskSys[t.queue()]);
}

}  // namespace

std::uint64_t deadlineAfter(std::int32_t ms) {
  constexpr std::uint64_t perMs = 1'000'000;
  return clockNs() + static_cast<std::uint64_t>(ms) * perMs;  // ms > 0
}

void deadlineSet(ThreadVars* v, object thread, std::uint64_t at, object waitList) {
  Deadline& d = deadlines[v->stkIndx];
  if (!d.thread) ++deadlineCount;  // a running task has none: this is only for safety
  d = {at, setCount++, thread, waitList, false};
}

void deadlineDrop(object thread) {
  ThreadVars* v = kernelThread(thread);
  if (!v || v->stkIndx < 0 || v->stkIndx >= taskSlotCount) return;
  Deadline& d = deadlines[v->stkIndx];
  if (d.thread == thread) clear(d);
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

bool deadlineSleeps(object thread) {
  ThreadVars* v = kernelThread(thread);
  if (!v || v->stkIndx < 0 || v->stkIndx >= taskSlotCount) return false;
  const Deadline& d = deadlines[v->stkIndx];
  return d.thread == thread && !d.waitList;
}
