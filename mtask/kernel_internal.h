// The scheduler's own bookkeeping: ready queues, slot checks and each task's steps on its record.
#pragma once

#include <cstdint>

#include "classes/dllist_internal.h"
#include "core/poly.h"
#include "mtask/mtask.h"
#include "mtask/thread_internal.h"
#include "platform/context.h"

// The ready queue of a priority, the one clamp of every priority the kernel
// queues by (InstTask's argument, a Thread's priority, an heir's own GetP):
// past the last queue, the last; below 0, the first. So no priority indexes
// memory outside taskSys.
constexpr std::uint8_t readyQueueOf(long priority) {
  if (priority < 0) return 0;
  return static_cast<std::uint8_t>(priority < taskPriorities - 1 ? priority : taskPriorities - 1);
}
static_assert(readyQueueOf(-1) == 0 && readyQueueOf(2) == 2 && readyQueueOf(9) == 3);

// Where each state keeps a Thread: ready, in the ready queue of its priority
// (taskSys); blocked, in one semaphore's waiting list (with a deadline too in
// a timed wait); asleep, blocked as well but in no list, with a deadline;
// running or free, in no list.
//
// The scheduler and the semaphores reach a Thread's record directly
// (thread_internal.h) and step their lists in place (DLList's twins in
// dllist_internal.h) rather than through Ready, Block, GetP, Add, Rmv and
// the rest. That gives the same results because nothing replaces the
// routines of Thread, DLList and DLLink (the first routine registered for a
// class stays), and their records are never registered with the collector,
// so the access refresh of a dispatch would change nothing. Only a live
// instance of Thread itself takes the direct path; any other handle (a bad
// one, null, an heir of Thread) goes through the operations as before, so
// that it meets the same checks and ends with the same text.

// A task's handle with its record when it is a live Thread: each step is
// then done on the record, else by the operation the design names for it.
struct TaskRec {
  object h;
  ThreadVars* v;

  explicit TaskRec(object t) : h(t), v(liveThreadVars(t)) {}

  bool blocked() const { return v ? (v->flags & threadBlocked) != 0 : pVal(poly::IsBlk(h)) != 0; }
  // The index in taskSys of its ready queue.
  int queue() const { return readyQueueOf(v ? v->priority : pVal(poly::GetP(h))); }
  int slot() const { return v ? v->stkIndx : static_cast<int>(pVal(poly::GetEl(h))); }
  ctxType* state() const { return v ? &v->state : pPtr<ctxType>(poly::Acc(h)); }

  void flipCurrent() const {
    if (v) {
      v->flags ^= threadCurrent;
    } else {
      poly::Ready(h);
    }
  }
  void flipBlocked() const {
    if (v) {
      v->flags ^= threadBlocked;
    } else {
      poly::Block(h);
    }
  }

  // At the end of `list`, a DLList (a ready queue, a Sema4's DLList part).
  void queueIn(object list) const {
    if (v) {
      dlAddLink(list, threadLink(h));
    } else {
      poly::Add(list, h);
    }
  }

  // A blocked task's wait is over (a Signal, its semaphore's Kill, its
  // deadline): no longer blocked, at the end of the ready queue of its
  // priority.
  void wake() const {
    flipBlocked();
    queueIn(taskSys[queue()]);
  }
};

// The record of a slot's own Thread (the only Threads a task runs on); for
// any other handle the process ends with the text an operation on it would
// give: "Bad object Instance" for a dead one, "Bad Alias for polymorph
// function" for another class, "Bad object Instance" for a Thread of no slot.
ThreadVars* slotThread(object t);

// Ends the process with the error `why` reported on t.
[[noreturn]] void kernelRefuse(object t, pErrType why);

// The slots and the stack size asked for before MTaskIni (slotconfig.cpp):
// taskSlotCount and the platform's taskStackSize when nothing was asked.
int slotsAsked();
std::size_t stackAsked();

// A table of one zeroed T per slot, for the life of the run; a failed
// allocation ends the process as memory exhaustion does.
void* kernelSlotTable(std::size_t bytesEach);
template <class T>
T* slotTable() {
  return static_cast<T*>(kernelSlotTable(sizeof(T)));
}

// The per-slot tables of the deadlines, of the queues' waiters and of the
// descriptor waits and of WaitAny, made by MTaskIni once the count is known.
void deadlineSlotsIni();
void queueSlotsIni();
void fdSlotsIni();
void waitAnySlotsIni();
