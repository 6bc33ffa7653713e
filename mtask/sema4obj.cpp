// Semaphore Sema4: a counting semaphore whose waiting tasks stand in its own list.
#include "mtask/sema4obj.h"

#include "classes/dllist.h"
#include "classes/dllist_internal.h"
#include "core/trace.h"
#include "mtask/deadline_internal.h"
#include "mtask/kernel_internal.h"
#include "mtask/mtask.h"
#include "mtask/ownthread_internal.h"
#include "mtask/sema4_internal.h"
#include "mtask/sema4part_internal.h"
#include "mtask/waitany_internal.h"

pClass<std::int16_t> Sema4;

namespace {

using InstVars = Sema4Vars;
using Parents = Sema4Parents;

InstVars* vars(object self) { return sema4Vars(self); }

// The waiting list. `self` is a Sema4 itself, never an heir: the dispatch
// hands Wait, Signal and Query the Sema4 part, TimedWait finds it as the
// dispatch does, and Kill reads it only on a Sema4 itself.
object waitList(object self) { return sema4WaitList(self); }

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
  if (iv->flag == 0) {
    kernelOwnThread(task, "Wait");
    sema4Block(instance, TaskRec(task));
    return task;
  }
  if (iv->flag > 0) {
    --iv->flag;
  } else {
    iv->flag = 0;
  }
  traceWait(false);
  return task;
}

// Signal's steps for a WaitAny's stand-in first in the list.
[[gnu::cold, gnu::noinline]] object signalStandIn(object instance, object standIn, object task) {
  dlRmvLink(waitList(instance));
  waitAnyServe(standIn);
  traceSignal(true);
  Schedule(task);
  return task;
}

// Signal with a task waiting. The first waiter is the whole record of the
// first link: an heir of Thread waits with its Thread part's link. Apart from
// Signal, whose count's path then keeps a small frame; Signal calls it last,
// a jump that leaves no frame of its own between the caller and the switch.
// A WaitAny's stand-in (a lone DLLink, no Thread) costs the plain path one
// compare: its task then takes the unit and leaves its other lists.
[[gnu::noinline]] object signalWaiter(object instance, object task) {
  kernelOwnThread(task, "Signal");
  object first = pOutermost(sema4FirstLink(instance));
  if (waitAnyIsStandIn(first)) [[unlikely]]
    return signalStandIn(instance, first, task);
  sema4WakeFirst(instance, TaskRec(first), task);
  return task;
}

object Signal(object instance, object task) {
  if (sema4Waits(instance)) return signalWaiter(instance, task);
  ++vars(instance)->flag;
  traceSignal(false);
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
        sema4Ready(TaskRec(next));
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
  sema4Queue(self, TaskRec(task));
  deadlineSet(v, task, at, waitList(self));
  Schedule(task);
  return deadlineRanOut(v) ? 0 : 1;
}
