// The Sleep family: a running task sleeps for a time or until one, on the kernel's steady clock.
#include "mtask/sleep.h"

#include "mtask/deadline_internal.h"
#include "mtask/fdwait.h"
#include "mtask/kernel_internal.h"
#include "mtask/mtask.h"
#include "mtask/ownthread_internal.h"
#include "mtask/waitany_internal.h"
#include "platform/clock.h"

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
  std::uint64_t at = deadlineNsOfMs(until);
  if (until < 0 || at <= clockNs()) {
    kernelOwnThread(curTask, "SleepUntil");
    return Schedule(curTask);
  }
  return sleepTo(curTask, at, "SleepUntil");
}

// A task in WaitFd, or in a timed WaitAny, has a deadline without a list too.
bool Sleeping(object thread) {
  return deadlineSleeps(thread) && !WaitingFd(thread) && !waitAnyWaiting(thread);
}
