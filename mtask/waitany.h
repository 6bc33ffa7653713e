// WaitAny: the running task waits for whichever of several semaphores can be taken first.
#pragma once

#include <cstdint>

#include "core/poly.h"

// The most semaphores one WaitAny waits on.
inline constexpr int waitAnyMax = 8;

// Takes a unit from exactly one of list[0] .. list[n-1], each a Sema4 or
// anything with a Sema4 part (a Pipe's lock), and answers its index; or
// answers -1 when none could be taken in time. `task` is the caller's own
// Thread, and ms says how long it may wait: 0 not at all, a negative number
// as long as it takes, else at most ms milliseconds of the steady clock.
//
// When units are free already, the lowest such index is taken at once, with
// no switch. Else the task stands in every list at once, each time where a
// Wait would stand, and the first Signal on any of them hands it the unit as
// it would hand it to a plain waiter (and yields, as Signal does); the task
// then leaves all the other lists at once, so no second unit is taken and
// later Signals there go to the next waiters. A time-out answers -1 and
// leaves no trace in any list. Kill of one of the semaphores while the task
// waits answers -1 too: nothing was taken, and the task has left every list.
//
// While it waits the task is blocked in no list of its own (its stand-ins
// are); Sleeping does not count it, deadline or not.
//
// Refusals end the process with a line on standard error: a null list
// ("WaitAny: null list"), n below 1 or above waitAnyMax ("WaitAny: n out of
// range"), a Queue or anything with a Queue part ("WaitAny: a Queue is not
// waited on yet": its senders hand an item straight into a waiting
// receiver's buffer, and WaitAny has none to offer), an entry that is null or released ("Bad object
// Instance") or has no Sema4 part ("Bad Alias for polymorph function"), and, where the call would
// wait, another task's Thread ("WaitAny: not the running task's Thread") or a handle that is no
// slot's Thread (the text TimedWait gives).
std::int16_t WaitAny(object task, const object* list, int n, pFit<std::int32_t> ms);
