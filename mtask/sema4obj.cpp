// Semaphore Sema4: a counting semaphore whose waiting tasks stand in its own list.
#include "mtask/sema4obj.h"

#include "classes/dllist.h"
#include "core/trace.h"
#include "mtask/mtask.h"

pClass<std::int16_t> Sema4;

namespace {

struct InstVars {
  std::int16_t flag;  // free units; tasks wait only while it is 0
};

InstVars* vars(object self) { return pInstVars<InstVars>(self); }

// Back to the end of the ready queue of its priority, no longer blocked.
void wake(object thread) {
  poly::Block(thread);
  poly::Add(taskSys[pVal(poly::GetP(thread))], thread);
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
    poly::Block(task);
    poly::Add(instance, task);
    Schedule(task);
  } else if (iv->flag > 0) {
    --iv->flag;
  } else {
    iv->flag = 0;
  }
  return task;
}

// Waking a task always yields, even to a less urgent woken task.
object Signal(object instance, object task) {
  object next = poly::Rmv(instance);
  traceSignal(next != nullptr);
  if (next) {
    wake(next);
    Schedule(task);
  } else {
    ++vars(instance)->flag;
  }
  return task;
}

object Query(object instance) { return pNum(vars(instance)->flag); }

// The waiters become ready in their waiting order; no switch happens here.
object Kill(object instance) {
  while (object next = poly::Rmv(instance)) wake(next);
  poly::Kill(pMinusOne, instance);
  return instance;
}

}  // namespace

void Sema4_Install() {
  pInstallClass(Sema4, "Sema4", 0, sizeof(InstVars), {DLList}, New, [] {
    addPFunc(Sema4, poly::opKill, Kill);
    addPFunc(Sema4, poly::opWait, Wait);
    addPFunc(Sema4, poly::opSignal, Signal);
    addPFunc(Sema4, poly::opQuery, Query);
  });
}
