// WaitAny's stand-ins in the semaphores' waiting lists, for Sema4's Signal and Kill.
#pragma once

#include "classes/dllink.h"
#include "core/poly.h"
#include "mtask/waitany.h"

// A WaitAny waiter stands in each semaphore's waiting list as a stand-in: a
// lone DLLink, whose record (what the list's Rmv answers) is no Thread.
// Signal and Kill tell it from a Thread by its class.
inline bool waitAnyIsStandIn(object rec) { return pInstRec(rec)->cls == DLLink.h; }

// Signal found `standIn` first in its list (taken off already): its task
// gets the unit, leaves its other lists and is readied. A stand-in stands
// only while its task waits (a deadline, a Kill and a Signal each take all of
// its stand-ins out at once), so the task is always still waiting.
void waitAnyServe(object standIn);

// Kill found `standIn` in its list (taken off already): its task, if still
// waiting, leaves its other lists and is readied with nothing taken.
void waitAnyCancel(object standIn);

// The slot of the task a stand-in stands for, while it waits (a Queue's
// sender puts the item into that slot's holding record before it serves).
int waitAnySlotOf(object standIn);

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
