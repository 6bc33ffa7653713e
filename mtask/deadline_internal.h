// The kernel's deadlines: one a slot at most, for a sleeping task or a timed wait, earliest first.
#pragma once

#include <cstdint>

#include "core/object.h"
#include "mtask/thread_internal.h"

// A sleeping task, or a task in a timed wait, has a deadline. A sleeper is
// blocked and stands in no list; a timed waiter is blocked and stands in the
// semaphore's waiting list.

// Deadlines set and not yet passed or dropped; the scheduler looks at the
// clock only while there are some.
extern int deadlineCount;

// The deadline ms milliseconds from now.
std::uint64_t deadlineAfter(std::int32_t ms);

// Sets the deadline of the slot Thread `thread` (record v), which must be
// blocked already: at `at` (clockNs) it is made ready, and taken out of
// `waitList` first when that is not null. Equal deadlines pass in the order
// they were set.
void deadlineSet(ThreadVars* v, object thread, std::uint64_t at, object waitList);

// The Thread got what it waited for (a Signal, or its semaphore's Kill): its
// deadline, if it has one, is forgotten.
void deadlineDrop(object thread);

// Whether the last timed wait of this slot Thread ran out; answers once.
bool deadlineRanOut(ThreadVars* v);

// Makes every Thread whose deadline is `now` or earlier ready, earliest
// first: the end of the ready queue of its priority, as a task that paused.
void deadlinesDue(std::uint64_t now);

// The earliest deadline set; only while deadlineCount is not 0.
std::uint64_t deadlineFirst();
