// WaitAny's stand-ins in the semaphores' waiting lists, for Sema4's Signal and Kill.
#pragma once

#include "classes/dllink.h"
#include "core/poly.h"
#include "mtask/waitany.h"

// A WaitAny waiter stands in each semaphore's waiting list as a stand-in: a
// lone DLLink, whose record (what the list's Rmv answers) is no Thread.
// Signal and Kill tell it from a Thread by its class.
inline bool waitAnyIsStandIn(object rec) { return pInstRec(rec)->cls == DLLink.h; }

// Signal found `standIn` first in `sema`'s list (taken off already): its
// task gets the unit, leaves its other lists and is readied. Answers false
// when that task was no longer waiting (its deadline passed): the unit is
// then still to hand on.
bool waitAnyServe(object standIn);

// Kill found `standIn` in its list (taken off already): its task, if still
// waiting, leaves its other lists and is readied with nothing taken.
void waitAnyCancel(object standIn);

// Whether a slot's Thread is blocked in a WaitAny (for the invariant checker).
bool waitAnyWaiting(object thread);

// The waiting lists a WaitAny waiter's stand-ins stand in now, and the
// stand-ins, for the invariant checker: answers their number.
int waitAnyStandIns(object thread, object* lists, object* standIns);

// The Thread whose WaitAny a stand-in stands for, while it waits; else null.
object waitAnyOwner(object standIn);

// The deadline of a slot's Thread passed: when it waits in a WaitAny, its
// stand-ins leave every list now, and the wait answers -1.
void waitAnyTimedOut(object thread);
