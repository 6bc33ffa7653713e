// Semaphore Sema4: a counting semaphore whose waiting tasks stand in its own list.
#include "mtask/sema4obj.h"

#include "classes/dllist.h"
#include "classes/dllist_internal.h"
#include "core/trace.h"
#include "mtask/deadline_internal.h"
#include "mtask/kernel_internal.h"
#include "mtask/mtask.h"
#include "mtask/ownthread_internal.h"
#include "mtask/sema4part_internal.h"
#include "mtask/waitany_internal.h"

pClass<std::int16_t> Sema4;

namespace {

struct InstVars {
  std::int16_t flag;  // free units; tasks wait only while it is 0
};

using Parents = pParentList<DLList>;

InstVars* vars(object self) { return pInstVarsAt<InstVars, Parents::count>(self); }

// The waiting list: the semaphore's DLList part, its only part. `self` is
// a Sema4 itself, never an heir: the dispatch hands Wait, Signal and Query
// the Sema4 part, TimedWait finds it as the dispatch does, and Kill reads it
// only on a Sema4 itself. So the list is a DLList itself, as DLList's
// in-place ring steps (dllist_internal.h) need.
object waitList(object self) { return pParts(self)[0]; }

// Back to the end of the ready queue of its priority, no longer blocked.
void wake(object thread) {
  if (deadlineCount) deadlineDrop(thread);  // a timed wait that got its unit
  TaskRec(thread).wake();
}

object New(object instance, std::int16_t initVal) {
  pNewScope scope(Sema4);
  auto* iv = static_cast<InstVars*>(makeInst(Sema4, &instance));
  if (!poly::New(DLList)) return unmakeInst(instance);  // the waiting list
  iv->flag = initVal;
  return instance;
}

// A woken Wait was handed its unit by Signal (or freed by Kill, after which
// the semaphore is gone): it touches nothing of the semaphore again.
object Wait(object instance, object task) {
  InstVars* iv = vars(instance);
  traceWait(iv->flag == 0);
  if (iv->flag == 0) {
    kernelOwnThread(task, "Wait");
    TaskRec t(task);
    t.flipBlocked();
    t.queueIn(waitList(instance));
    Schedule(task);
  } else if (iv->flag > 0) {
    --iv->flag;
  } else {
    iv->flag = 0;
  }
  return task;
}

// The first waiter is a WaitAny's stand-in: its task takes the unit.
[[gnu::cold, gnu::noinline]] object signalStandIn(object standIn, object task) {
  kernelOwnThread(task, "Signal");
  waitAnyServe(standIn);
  Schedule(task);
  return task;
}

// Waking a task always yields, even to a less urgent woken task. A WaitAny's
// stand-in costs the plain path one compare.
object Signal(object instance, object task) {
  object next = dlRmvRecord(waitList(instance));
  traceSignal(next != nullptr);
  if (next) {
    if (waitAnyIsStandIn(next)) [[unlikely]]
      return signalStandIn(next, task);
    kernelOwnThread(task, "Signal");
    wake(next);
    Schedule(task);
  } else {
    ++vars(instance)->flag;
  }
  return task;
}

object Query(object instance) { return pNum(vars(instance)->flag); }

// The waiters become ready in their waiting order; no switch happens here.
// Kill's dispatch never hands on a part: inherited, this runs on the whole
// instance of an heir. That one is released with all its parts, and the
// release runs this Kill again on its Sema4 part, which wakes the waiters
// there.
object Kill(object instance) {
  if (pInstRec(instance)->cls == Sema4.h)
    while (object next = dlRmvRecord(waitList(instance))) {
      if (waitAnyIsStandIn(next))
        waitAnyCancel(next);
      else
        wake(next);
    }
  poly::Kill(pMinusOne, instance);
  return instance;
}

}  // namespace

void Sema4_Install() {
  pInstallClass(Sema4, "Sema4", 0, sizeof(InstVars), Parents{}, New, [] {
    addPFunc(Sema4, poly::opKill, Kill);
    addPFunc(Sema4, poly::opWait, Wait);
    addPFunc(Sema4, poly::opSignal, Signal);
    addPFunc(Sema4, poly::opQuery, Query);
  });
}

object sema4PartOf(object sema) {
  // Found and checked as the dispatcher does for Wait.
  object self = sema;
  if (getMorph(pWaitPR, pWaitNA, &self) != pErase(Wait)) kernelRefuse(sema, pErrBADALIAS);
  return self;
}

bool sema4TryTake(object part, object task) {
  if (vars(part)->flag == 0) return false;
  Wait(part, task);
  return true;
}

object sema4WaitList(object part) { return waitList(part); }

void sema4Wake(object thread) { wake(thread); }

std::int16_t TimedWait(object sema, object task, pFit<std::int32_t> fit) {
  std::int32_t ms = fit;
  object self = sema4PartOf(sema);
  InstVars* iv = vars(self);
  if (iv->flag != 0) {
    Wait(self, task);
    return 1;
  }
  if (ms <= 0) return 0;
  ThreadVars* v = slotThread(task);
  kernelOwnThread(task, "TimedWait");
  traceWait(true);
  std::uint64_t at = deadlineAfter(ms);
  TaskRec t(task);
  t.flipBlocked();
  t.queueIn(waitList(self));
  deadlineSet(v, task, at, waitList(self));
  Schedule(task);
  return deadlineRanOut(v) ? 0 : 1;
}
