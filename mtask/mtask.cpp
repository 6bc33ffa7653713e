// Task scheduler: the ready queues, the slots and their routines, set-up, installing and switching.
#include "mtask/mtask.h"

#include <cstdlib>

#include "classes/dllist.h"
#include "mtask/kernel_internal.h"
#include "mtask/tasklist.h"
#include "mtask/thread.h"
#include "platform/clock.h"
#include "platform/context.h"
#include "platform/stop.h"
#include "platform/taskstack.h"

object taskSys[taskPriorities] = {};

namespace {

// Slot 0 is never given to a task; slots 1 to 7 hold at most seven tasks.
constexpr int slotCount = taskSlotCount;
static_assert(slotCount <= taskSlotsMax, "the platform maps at most taskSlotsMax stacks");
constexpr std::int16_t firstTaskSlot = 1;
constexpr std::int16_t lastTaskSlot = slotCount - 1;

object stackLst[slotCount] = {};    // entry k: the Thread of slot k
TRtnType Thrdmain[slotCount] = {};  // entry k: the routine installed in slot k
std::int16_t lastSrch = firstTaskSlot;
std::int16_t xndx = 0;

ctxType* stateOf(object thread) { return pPtr<ctxType>(poly::Acc(thread)); }

// Where every slot's stack begins. A routine that returns ends its task as
// Kill on its own Thread would; that Kill hands the processor on for good.
void slotStart(int slot) {
  Thrdmain[slot]();
  poly::Kill(stackLst[slot]);
}

// Each slot's Thread, with a start point at the top of the slot's own stack.
void StackIni() {
  for (xndx = 0; xndx < slotCount; ++xndx) {
    stackLst[xndx] = poly::New(Thread, xndx);
    ctxMake(stateOf(stackLst[xndx]), xndx, slotStart);
  }
}

std::int16_t nextSlot(std::int16_t k) { return k == lastTaskSlot ? firstTaskSlot : k + 1; }

std::int16_t clampPriority(std::int16_t p) {
  if (p > taskPriorities - 1) return taskPriorities - 1;
  return p < 0 ? 0 : p;
}

// The queues are reached directly once they exist; before MTaskIni the
// null queue fails Rmv's instance check as it always did.
object takeReady() {
  if (!taskSys[0]) [[unlikely]]
    return poly::Rmv(taskSys[0]);
  for (object q : taskSys)
    if (object next = takeFirst(q)) return next;
  return nullptr;
}

// Nothing is ready but some task waits for a deadline: the process waits
// in the OS for the earliest one (or a stop request), then makes the due
// tasks ready and answers the first ready one.
object idleUntilReady() {
  object next = nullptr;
  while (!next && deadlineCount) {
    stopIdleUntil(deadlineFirst());
    if (stopRequested()) stopNow();
    deadlinesDue(clockNs());
    next = takeReady();
  }
  return next;
}

}  // namespace

void kernelRefuse(object t, pErrType why) {
  pErrNum = why;
  poly::Err(t);
  std::abort();  // memErr returns only for memory exhaustion
}

ThreadVars* slotThread(object t) {
  ThreadVars* v = kernelThread(t);
  if (!v) {
    pCheckInst(t);  // a dead handle: "Bad object Instance"
    kernelRefuse(t, pErrBADALIAS);
  }
  if (v->stkIndx < 0 || v->stkIndx >= slotCount || stackLst[v->stkIndx] != t)
    kernelRefuse(t, pErrBADINSTANCE);
  return v;
}

std::int16_t MTaskIni() {
  if (taskSys[0]) return 0;
  if (!taskStacksIni(taskSlotCount)) ExitMem();
  for (object& q : taskSys) q = poly::New(DLList);
  StackIni();
  return 1;
}

std::int16_t InstTask(TRtnType tm, pFit<std::int16_t> fit) {
  std::int16_t priority = fit;
  if (!tm) return 0;  // the slot would start at address 0
  for (int probes = 0; probes < lastTaskSlot; ++probes) {
    object thread = stackLst[lastSrch];
    if (!pVal(poly::InUse(thread))) {
      Thrdmain[lastSrch] = tm;
      // A slot freed by Kill left its stack mid-way: the task starts afresh.
      TaskFresh(lastSrch);
      ctxMake(stateOf(thread), lastSrch, slotStart);
      std::int16_t p = clampPriority(priority);
      poly::SetP(thread, p);
      poly::Add(taskSys[p], thread);
      poly::Used(thread);
      return 1;
    }
    lastSrch = nextSlot(lastSrch);
  }
  return 0;
}

object GetTask(TRtnType tm) {
  if (!tm) return nullptr;  // a free slot's routine is null too
  for (int k = firstTaskSlot; k <= lastTaskSlot; ++k)
    if (Thrdmain[k] == tm) return stackLst[k];
  return nullptr;
}

object SlotTask(std::int16_t slot) {
  return slot >= 0 && slot < slotCount ? stackLst[slot] : nullptr;
}

namespace {

// The hand-over once `next` is known (null: nothing else is ready).
object scheduleTo(object curTask, TaskRec cur, object next) {
  TaskRec run = cur;
  if (next) {
    if (curTask) {
      cur.flipCurrent();
      if (!cur.blocked()) cur.queueIn(taskSys[cur.queue()]);
    }
    run = TaskRec(next);
    run.flipCurrent();
  } else {
    // Nothing else can run. A blocked caller would wait for ever; a null one
    // fails the instance check ("Bad object Instance").
    if (cur.blocked()) {
      pErrNum = pErrFATALDATA;
      poly::Err(curTask);
    }
    if (cur.v) return nullptr;  // the caller goes on, its bits unchanged
  }
  int slot = run.slot();
  ctxType* ctx = run.state();
  if (run.h != curTask) TaskSwitchIn(slot);
  if (!curTask) ctxJump(ctx, slot);  // nothing of the caller to keep
  // The switch ends this frame: the return after it is the caller's own.
  return static_cast<object>(ctxSwitchLast(cur.state(), ctx, slot));
}

// Every case: deadlines, a caller that is not a live Thread, the first
// switch and the last.
[[gnu::noinline]] object scheduleAny(object curTask) {
  TaskRec cur(curTask);
  object next = nullptr;
  if (deadlineCount) {
    bool wasBlocked = cur.v && (cur.v->flags & threadBlocked);
    deadlinesDue(clockNs());
    next = takeReady();
    if (!next) next = idleUntilReady();
    // A sleeper that is the one to go on: it keeps running.
    if (next && next == curTask && wasBlocked) return nullptr;
  } else {
    next = takeReady();
  }
  return scheduleTo(curTask, cur, next);
}

}  // namespace

object Schedule(object curTask) {
  if (stopRequested()) stopNow();
  // A live Thread hands over to another, with no deadline set: the steps of
  // scheduleTo on the two records.
  ThreadVars* cv = kernelThread(curTask);
  if (!cv || deadlineCount || !taskSys[0]) [[unlikely]]
    return scheduleAny(curTask);
  object next = takeReady();
  ThreadVars* nv = next ? kernelThread(next) : nullptr;
  if (!nv) [[unlikely]]
    return scheduleTo(curTask, TaskRec(curTask), next);
  cv->flags ^= threadCurrent;
  if (!(cv->flags & threadBlocked))
    kernelList::add(taskSys[readyQueueOf(cv->priority)], pParts(curTask)[0]);
  nv->flags ^= threadCurrent;
  if (next != curTask) TaskSwitchIn(nv->stkIndx);
  return static_cast<object>(ctxSwitchLast(&cv->state, &nv->state, nv->stkIndx));
}

namespace {

constexpr std::uint64_t nsPerMs = 1'000'000;

object sleepTo(object curTask, std::uint64_t at) {
  ThreadVars* v = slotThread(curTask);
  v->flags |= threadBlocked;  // not queued by Schedule, as in a semaphore's wait
  deadlineSet(v, curTask, at, nullptr);
  return Schedule(curTask);
}

}  // namespace

object Sleep(object curTask, pFit<std::int32_t> fit) {
  std::int32_t ms = fit;
  if (ms <= 0) return Schedule(curTask);
  return sleepTo(curTask, deadlineAfter(ms));
}

std::int64_t TimeMs() { return static_cast<std::int64_t>(clockNs() / nsPerMs); }

object SleepUntil(object curTask, std::int64_t until) {
  if (until < 0) return Schedule(curTask);
  std::uint64_t at = static_cast<std::uint64_t>(until) * nsPerMs;
  if (at <= clockNs()) return Schedule(curTask);
  return sleepTo(curTask, at);
}

bool Sleeping(object thread) { return deadlineSleeps(thread); }
