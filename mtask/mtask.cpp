// Task scheduler: the ready queues, the slots and their routines, set-up, installing and switching.
#include "mtask/mtask.h"

#include <cstdio>
#include <cstdlib>

#include "classes/dllist.h"
#include "classes/dllist_internal.h"
#include "core/trace.h"
#include "mtask/deadline_internal.h"
#include "mtask/debugparts_internal.h"
#include "mtask/fdwait_internal.h"
#include "mtask/kernel_internal.h"
#include "mtask/ownthread_internal.h"
#include "mtask/queueobj_internal.h"
#include "mtask/thread.h"
#include "mtask/thread_internal.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/context.h"
#include "platform/stackmark.h"
#include "platform/stop.h"
#include "platform/taskstack.h"

object taskSys[taskPriorities] = {};

namespace {

// Slot 0 is never given to a task; slots 1 to the last hold the tasks.
// The tables are made by MTaskIni, one entry a slot.
constexpr std::int16_t firstTaskSlot = 1;
std::int16_t lastTaskSlot = 0;

object* stackLst = nullptr;    // entry k: the Thread of slot k
TRtnType* Thrdmain = nullptr;  // entry k: the routine installed in slot k
// Entry k: the routine installed in slot k by InstTaskArg, and its object;
// a slot holds a routine in one table or the other.
TArgRtnType* ThrdArgMain = nullptr;
object* ThrdArg = nullptr;
std::int16_t lastSrch = firstTaskSlot;
std::int16_t xndx = 0;
// Entry k: switches in of slot k's task since it was installed (the task
// list's figure); kept only in a build with the hooks. Room for the most
// slots, so that the count at every switch checks its index against a
// constant (pages no slot reaches are never touched).
std::uint64_t switchIns[taskSlotsMost] = {};

// A task is about to start afresh in `slot`: its count is cleared and its
// stack marked for the high-water mark.
void slotFresh(int slot) {
  if constexpr (POLY_HOOKS) {
    switchIns[slot] = 0;
    taskStackMark(slot);
  }
}

// The task of `slot` is switched in. In line: a count at every switch is
// part of the cost of a Pause.
inline void slotSwitchIn(int slot) {
  if constexpr (POLY_HOOKS) {
    if (slot >= 0 && slot < taskSlotsMost) ++switchIns[slot];
    traceSwitch(slot);
  }
}

ctxType* stateOf(object thread) { return pPtr<ctxType>(poly::Acc(thread)); }

// Whether a slot other than `slot` holds a task.
bool otherTaskInUse(int slot) {
  for (int k = firstTaskSlot; k <= lastTaskSlot; ++k)
    if (k != slot && (threadVars(stackLst[k])->flags & threadUsed)) return true;
  return false;
}

// Where every slot's stack begins. A routine that returns ends its task as
// Kill on its own Thread would; that Kill hands the processor on for good.
// The last task's return ends the program, with its output written out:
// nothing is left to run, and that is the program done, not a fault.
void slotStart(int slot) {
  if (TArgRtnType withArg = ThrdArgMain[slot])
    withArg(ThrdArg[slot]);
  else
    Thrdmain[slot]();
  if (!otherTaskInUse(slot)) consoleEnd();
  poly::Kill(stackLst[slot]);
}

// Each slot's Thread, with a start point at the top of the slot's own stack.
void StackIni() {
  for (xndx = 0; xndx < taskSlotsIn; ++xndx) {
    stackLst[xndx] = poly::New(Thread, xndx);
    ctxMake(stateOf(stackLst[xndx]), xndx, slotStart);
  }
}

std::int16_t nextSlot(std::int16_t k) { return k == lastTaskSlot ? firstTaskSlot : k + 1; }

// The queues are reached directly once they exist; before MTaskIni the
// null queue fails Rmv's instance check as it always did.
object takeReady() {
  if (!taskSys[0]) [[unlikely]]
    return poly::Rmv(taskSys[0]);
  for (object q : taskSys)
    if (object next = dlRmvRecord(q)) return next;
  return nullptr;
}

// Makes every Thread whose deadline is `now` or earlier ready, earliest
// first: the end of the ready queue of its priority, as a task that paused.
void passDeadlines(std::uint64_t now) {
  while (object thread = deadlineTakeDue(now)) TaskRec(thread).wake();
}

// Nothing is ready but some task waits for a deadline: the process waits
// in the OS for the earliest one, a waited descriptor's events (every task
// in WaitFd has a deadline too) or a stop request, then makes the tasks it
// was for ready and answers the first ready one.
object idleUntilReady() {
  object next = nullptr;
  while (!next && deadlineCount) {
    if (fdWaitCount)
      fdIdle(deadlineFirst());
    else
      stopIdleUntil(deadlineFirst());
    if (stopRequested()) stopNow();
    passDeadlines(clockNs());
    next = takeReady();
  }
  return next;
}

}  // namespace

const kernelDebugPart kernelDebug = {&stackLst, &Thrdmain, &ThrdArgMain, &ThrdArg, switchIns};

void kernelRefuse(object t, pErrType why) {
  pErrNum = why;
  poly::Err(t);
  std::abort();  // memErr returns only for memory exhaustion
}

ThreadVars* slotThread(object t) {
  ThreadVars* v = liveThreadVars(t);
  if (!v) {
    pCheckInst(t);  // a dead handle: "Bad object Instance"
    kernelRefuse(t, pErrBADALIAS);
  }
  if (!isTaskSlot(v->stkIndx) || stackLst[v->stkIndx] != t) kernelRefuse(t, pErrBADINSTANCE);
  return v;
}

namespace {

// The slot tables, sized by the count asked for.
void tablesIni(int slots) {
  stackLst = slotTable<object>();
  Thrdmain = slotTable<TRtnType>();
  ThrdArgMain = slotTable<TArgRtnType>();
  ThrdArg = slotTable<object>();
  deadlineSlotsIni();
  queueSlotsIni();
  fdSlotsIni();
  waitAnySlotsIni();
  lastTaskSlot = static_cast<std::int16_t>(slots - 1);
  taskSlotsIn = slots;
}

}  // namespace

std::int16_t MTaskIni() {
  if (taskSys[0]) return 0;
  int slots = slotsAsked();
  if (!taskStacksIni(slots, stackAsked())) ExitMem();
  tablesIni(slots);
  for (object& q : taskSys) q = poly::New(DLList);
  StackIni();
  return 1;
}

namespace {

// The first free slot from lastSrch on, circularly, which lastSrch is left
// at; -1 when all are in use, with lastSrch back where the search began.
int freeSlot() {
  for (int probes = 0; probes < lastTaskSlot; ++probes) {
    if (!pVal(poly::InUse(stackLst[lastSrch]))) return lastSrch;
    lastSrch = nextSlot(lastSrch);
  }
  return -1;
}

// The slot's routine is in place: its task is made ready to start afresh.
void startIn(int slot, std::int16_t priority) {
  object thread = stackLst[slot];
  // A slot freed by Kill left its stack mid-way: the task starts afresh.
  slotFresh(slot);
  queueSlotFresh(slot);  // an item a WaitAny held for the slot's last task is not this one's
  ctxMake(stateOf(thread), slot, slotStart);
  std::int16_t p = readyQueueOf(priority);
  poly::SetP(thread, p);
  poly::Add(taskSys[p], thread);
  poly::Used(thread);
}

}  // namespace

std::int16_t InstTask(TRtnType tm, pFit<std::int16_t> fit) {
  std::int16_t priority = fit;
  if (!tm) return 0;  // the slot would start at address 0
  int slot = freeSlot();
  if (slot < 0) return 0;
  Thrdmain[slot] = tm;
  ThrdArgMain[slot] = nullptr;
  startIn(slot, priority);
  return 1;
}

std::int16_t InstTaskArg(TArgRtnType tm, object arg, pFit<std::int16_t> fit) {
  std::int16_t priority = fit;
  if (!tm) return 0;
  int slot = freeSlot();
  if (slot < 0) return 0;
  Thrdmain[slot] = nullptr;  // GetTask no longer finds the slot's earlier routine
  ThrdArgMain[slot] = tm;
  ThrdArg[slot] = arg;
  startIn(slot, priority);
  return 1;
}

object GetTask(TRtnType tm) {
  if (!tm) return nullptr;  // a free slot's routine is null too
  for (int k = firstTaskSlot; k <= lastTaskSlot; ++k)
    if (Thrdmain[k] == tm) return stackLst[k];
  return nullptr;
}

object SlotTask(std::int16_t slot) { return isTaskSlot(slot) ? stackLst[slot] : nullptr; }

std::uint64_t SlotSwitchIns(std::int16_t slot) { return isTaskSlot(slot) ? switchIns[slot] : 0; }

// A note of the running task would cost every switch a store; the bit that
// Schedule keeps on exactly the running task is looked up instead, in at
// most one record a slot.
object CurTask() {
  if (!taskSys[0]) return nullptr;
  for (int k = 0; k < taskSlotsIn; ++k)
    if (threadVars(stackLst[k])->flags & threadCurrent) return stackLst[k];
  return nullptr;
}

void kernelNotRunning(const char* who) {
  std::fprintf(stderr, "%s: not the running task's Thread\n", who);
  std::fflush(stderr);
  std::abort();
}

namespace {

// The hand-over once `next` is known (null: nothing else is ready). A
// caller that was woken in this very call (`queued`) stands in its ready
// queue already.
object scheduleTo(object curTask, TaskRec cur, object next, bool queued = false) {
  TaskRec run = cur;
  if (next) {
    if (curTask) {
      cur.flipCurrent();
      if (!cur.blocked() && !queued) cur.queueIn(taskSys[cur.queue()]);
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
  if (run.h != curTask) slotSwitchIn(slot);
  if (!curTask) ctxJump(ctx, slot);  // nothing of the caller to keep
  // The switch ends this frame: the return after it is the caller's own.
  return static_cast<object>(ctxSwitchLast(cur.state(), ctx, slot));
}

// Every case: deadlines, a caller that is not a live Thread, the first
// switch and the last.
[[gnu::noinline]] object scheduleAny(object curTask) {
  kernelOwnThread(curTask, "Pause");
  TaskRec cur(curTask);
  object next = nullptr;
  bool wokenHere = false;
  if (deadlineCount) {
    bool wasBlocked = cur.v && (cur.v->flags & threadBlocked);
    passDeadlines(clockNs());
    if (fdWaitCount) [[unlikely]]
      fdLookRound();
    next = takeReady();
    // Only a caller that cannot go on (blocked, or none: the hand-over, a
    // task's end) waits for a deadline; a Pause with nothing ready returns.
    if (!next && (!curTask || cur.blocked())) next = idleUntilReady();
    // A sleeper that is the one to go on: it keeps running. One woken with
    // others that go first waits in its ready queue.
    wokenHere = wasBlocked && !(cur.v->flags & threadBlocked);
    if (next && next == curTask && wokenHere) return nullptr;
  } else {
    next = takeReady();
  }
  return scheduleTo(curTask, cur, next, wokenHere);
}

}  // namespace

object Schedule(object curTask) {
  if (stopRequested()) stopNow();
  // A live Thread hands over to another, with no deadline set: the steps of
  // scheduleTo on the two records.
  ThreadVars* cv = liveThreadVars(curTask);
  if (!cv || !(cv->flags & threadCurrent) || deadlineCount || !taskSys[0]) [[unlikely]]
    return scheduleAny(curTask);
  object next = takeReady();
  ThreadVars* nv = next ? liveThreadVars(next) : nullptr;
  if (!nv) [[unlikely]]
    return scheduleTo(curTask, TaskRec(curTask), next);
  cv->flags ^= threadCurrent;
  if (!(cv->flags & threadBlocked))
    dlAddLink(taskSys[readyQueueOf(cv->priority)], threadLink(curTask));
  nv->flags ^= threadCurrent;
  if (next != curTask) slotSwitchIn(nv->stkIndx);
  return static_cast<object>(ctxSwitchLast(&cv->state, &nv->state, nv->stkIndx));
}
