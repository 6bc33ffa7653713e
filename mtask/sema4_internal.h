// The record of Sema4 and its wait and wake steps, for Sema4 itself and the kernel's other waits.
#pragma once

#include <cstdint>

#include "classes/dllist.h"
#include "classes/dllist_internal.h"
#include "core/poly.h"
#include "core/trace.h"
#include "mtask/deadline_internal.h"
#include "mtask/kernel_internal.h"
#include "mtask/mtask.h"
#include "mtask/sema4obj.h"

// Sema4's instance variables.
struct Sema4Vars {
  std::int16_t flag;  // free units; tasks wait only while it is 0
};

// Sema4 has one parent (DLList, its waiting list), so its variables and its
// list lie at fixed places.
using Sema4Parents = pParentList<DLList>;
inline Sema4Vars* sema4Vars(object self) {
  return pInstVarsAt<Sema4Vars, Sema4Parents::count>(self);
}

// The waiting list of `self`, a Sema4 itself (not an heir): its DLList part,
// its only part, so a DLList itself, as DLList's in-place ring steps need.
inline object sema4WaitList(object self) { return pParts(self)[0]; }

// Whether a task waits in `self`.
inline bool sema4Waits(object self) { return dlListVars(sema4WaitList(self))->numLinks != 0; }

// The link of the task waiting first in `self`, while one waits.
inline object sema4FirstLink(object self) { return dlLinkVars(dlHead(sema4WaitList(self)))->flink; }

// The steps below are in line wherever they are used: a queue's send and
// receive take them with no frame of their own between the caller and the
// switch (queueobj.cpp's waitIn says why that matters).

// Wait's steps on a count of 0 up to the switch, for `t`, the running task
// (checked by the caller): blocked, at the end of the waiting list of `self`.
[[gnu::always_inline]] inline void sema4Queue(object self, const TaskRec& t) {
  t.flipBlocked();
  t.queueIn(sema4WaitList(self));
}

// Wait's steps on a count of 0 without a deadline: queued, and the switch.
// The hook comes last, so that nothing but the task is kept across it.
[[gnu::always_inline]] inline void sema4Block(object self, const TaskRec& t) {
  sema4Queue(self, t);
  traceWait(true);
  Schedule(t.h);
}

// A waiter's wait is over (a Signal, its semaphore's Kill): its deadline, if
// it has one, dropped, and it is back at the end of the ready queue of its
// priority, no longer blocked. It is in no waiting list by now.
[[gnu::always_inline]] inline void sema4Ready(const TaskRec& waiter) {
  if (deadlineCount) deadlineDrop(waiter.h);  // a timed wait that got its unit
  waiter.wake();
}

// Signal's steps with a task waiting: `first`, the task whose link is the
// first in the waiting list of `self`, is taken off it and made ready, and
// `task`, the caller (checked by the caller), yields to it, even to a less
// urgent one.
[[gnu::always_inline]] inline void sema4WakeFirst(object self, const TaskRec& first, object task) {
  dlRmvLink(sema4WaitList(self));
  sema4Ready(first);
  traceSignal(true);
  Schedule(task);
}
