// WaitAny: the running task waits for whichever of several semaphores or queues can be taken first.
#pragma once
// Exported from libpoly.so: the library builds with hidden visibility.
#pragma GCC visibility push(default)

#include <cstdint>

#include "../core/poly.h"

// The most semaphores and queues one WaitAny waits on.
inline constexpr int waitAnyMax = 8;

// Takes a unit from exactly one of list[0] .. list[n-1], each a Sema4 or
// anything with a Sema4 part (a Pipe's lock), or a Queue or anything with a
// Queue part, and answers its index; or answers -1 when none could be taken
// in time. `task` is the caller's own Thread, and ms says how long it may
// wait: 0 not at all, a negative number as long as it takes, else at most ms
// milliseconds of the steady clock.
//
// When units are free already, the lowest such index is taken at once, with
// no switch. Else the task stands in every list at once, each time where a
// Wait (or a QueueReceive) would stand, and the first Signal (or QueueSend)
// on any of them hands it the unit as it would hand it to a plain waiter
// (and yields, as Signal does); the task then leaves all the other lists at
// once, so no second unit is taken and later Signals there go to the next
// waiters. A time-out answers -1 and leaves no trace in any list. Kill of one
// of them while the task waits answers -1 too: nothing was taken, and the
// task has left every list.
//
// For a Queue, WaitAny receives the item for you: call
// QueueReceive(queue, self, buffer, 0) next to get it. The item is held for
// the task outside the queue's ring; that QueueReceive answers 1 with it at
// once, before anything else (any ms). Taking an item from a full queue lets
// its longest-waiting sender in, and yields to it, as QueueReceive does. A
// task holds one such item at a time: until it is collected, a WaitAny whose
// list names the same queue answers that index at once, taking nothing more.
// The item is lost with its queue's Kill, and with the task's end.
//
// While it waits the task is blocked in no list of its own (its stand-ins
// are); Sleeping does not count it, deadline or not.
//
// Refusals end the process with a line on standard error: a null list
// ("WaitAny: null list"), n below 1 or above waitAnyMax ("WaitAny: n out of
// range"), a list that names a Queue while the task holds the item of
// another Queue not yet collected ("WaitAny: an item it received of another
// Queue waits for its QueueReceive"), an entry that is null or released ("Bad
// object Instance") or has neither a Sema4 nor a Queue part ("Bad Alias for
// polymorph function"), and, where the call would wait or take a Queue's
// item, another task's Thread ("WaitAny: not the running task's Thread") or a
// handle that is no slot's Thread (the text TimedWait gives).
std::int16_t WaitAny(object task, const object* list, int n, pFit<std::int32_t> ms);

#pragma GCC visibility pop
