// WaitFd: a task waits for a descriptor's events; the scheduler looks at the waited ones.
#include "mtask/fdwait.h"

#include "mtask/deadline_internal.h"
#include "mtask/fdwait_internal.h"
#include "mtask/kernel_internal.h"
#include "mtask/ownthread_internal.h"
#include "mtask/slots.h"
#include "platform/fdwait.h"

int fdWaitCount = 0;

namespace {

// One per slot: a task waits for at most one descriptor at a time.
struct FdRecord {
  object thread;  // null while the slot's task waits for none
  FdWait fd;      // fd.revents: what came, 0 until then
};

// Entry k: slot k's; made by fdSlotsIni once the count is known, with the
// scratch tables of a look at the waited descriptors (the scheduler looks
// once at a time, and a task's stack may be too small for them).
FdRecord* records = nullptr;
FdWait* lookFds = nullptr;
int* lookSlots = nullptr;
int switchesSinceLook = 0;

// A record whose task still waits: a task that its deadline woke keeps its
// record, no longer blocked, until it runs and reads it.
bool stillWaits(const FdRecord& r) {
  return r.thread && (threadVars(r.thread)->flags & threadBlocked) && r.fd.revents == 0;
}

// The descriptors still waited for, with the slot each came from.
int gather(FdWait* fds, int* slots) {
  int n = 0;
  for (int k = 0; k < taskSlotsIn; ++k) {
    if (!stillWaits(records[k])) continue;
    fds[n] = records[k].fd;
    slots[n++] = k;
  }
  return n;
}

// The tasks whose descriptors had events: ready, in slot order.
void wakeAnswered(const FdWait* fds, const int* slots, int n) {
  for (int i = 0; i < n; ++i) {
    if (!fds[i].revents) continue;
    FdRecord& r = records[slots[i]];
    r.fd.revents = fds[i].revents;
    deadlineDrop(r.thread);
    TaskRec(r.thread).wake();
  }
}

std::int16_t lookOnce(int fd, std::int16_t events) {
  FdWait one = {fd, events, 0};
  fdLookNow(&one, 1);
  return one.revents;
}

}  // namespace

void fdSlotsIni() {
  records = slotTable<FdRecord>();
  lookFds = slotTable<FdWait>();
  lookSlots = slotTable<int>();
}

void fdIdle(std::uint64_t deadline) {
  int n = gather(lookFds, lookSlots);
  fdIdleUntil(lookFds, n, deadline);
  wakeAnswered(lookFds, lookSlots, n);
  switchesSinceLook = 0;
}

void fdLookRound() {
  if (++switchesSinceLook < taskSlotCount) return;
  switchesSinceLook = 0;
  int n = gather(lookFds, lookSlots);
  if (n && fdLookNow(lookFds, n)) wakeAnswered(lookFds, lookSlots, n);
}

std::int16_t WaitFd(object self, int fd, std::int16_t events, pFit<std::int32_t> fit) {
  std::int32_t ms = fit;
  ThreadVars* v = slotThread(self);
  if (!(v->flags & threadCurrent)) kernelNotRunning("WaitFd");
  // poll passes over a negative descriptor; as a wait it would never end.
  if (fd < 0) return fdNval;
  if (std::int16_t now = lookOnce(fd, events); now || ms == 0) return now;
  FdRecord& r = records[v->stkIndx];
  r = {self, {fd, events, 0}};
  ++fdWaitCount;
  v->flags |= threadBlocked;  // in no list, as a sleeper
  deadlineSet(v, self, ms < 0 ? UINT64_MAX : deadlineAfter(ms), nullptr);
  Schedule(self);
  std::int16_t came = r.fd.revents;  // 0: the deadline woke it
  r.thread = nullptr;
  --fdWaitCount;
  return came;
}

bool WaitingFd(object thread) {
  ThreadVars* v = liveThreadVars(thread);
  return v && isTaskSlot(v->stkIndx) && records[v->stkIndx].thread == thread &&
         stillWaits(records[v->stkIndx]);
}

const char* fdWaitsBroken() {
  int held = 0;
  for (int k = 0; k < taskSlotsIn; ++k) {
    const FdRecord& r = records[k];
    if (!r.thread) continue;
    ++held;
    ThreadVars* v = liveThreadVars(r.thread);
    if (!v || v->stkIndx != k) return "a descriptor wait names no Thread of its slot";
    if (!(v->flags & threadUsed)) return "a descriptor wait names a free slot";
    if (stillWaits(r) && !deadlineSleeps(r.thread)) return "a descriptor wait has no deadline";
  }
  return held == fdWaitCount ? nullptr : "fdWaitCount does not count the descriptor waits";
}
