// Time: the kernel's steady clock in milliseconds, and the Sleep family of switch points.
#pragma once
// Exported from libpoly.so: the library builds with hidden visibility.
#pragma GCC visibility push(default)

#include <cstdint>

#include "../core/poly.h"

// Deadlines are kept on the steady clock, in whole milliseconds from the
// call; a task waits at least that long, and then as long as the tasks ahead
// of it run. While no task is ready and some wait for a deadline, the
// process blocks in the OS until the earliest one (a stop request still ends
// it at once). A timed wait on a semaphore is TimedWait (sema4obj.h).

// Puts the calling task (curTask, its own Thread) to sleep for at least ms
// milliseconds: it stands in no list until then, and is then ready again
// at its priority, at the end of its queue as a task that paused. A sleep
// of 0 or less is a Pause. Answers null when the task runs again.
object Sleep(object curTask, pFit<std::int32_t> ms);

// Milliseconds of the kernel's steady clock, from an arbitrary start.
std::int64_t TimeMs();

// Sleep until TimeMs() reaches `until`; a Pause when it has already. A
// time past what the clock's nanoseconds can hold (some 584 years from its
// start) waits for ever, as far as the clock goes. For
// work at a fixed period: deadlines counted from one start do not drift,
// and tasks whose deadlines are equal wake in the order they set them.
object SleepUntil(object curTask, std::int64_t until);

// Whether the Thread is asleep in Sleep or SleepUntil (its blocked bit is
// set, as it is in a semaphore's wait, but it stands in no list).
bool Sleeping(object thread);

#pragma GCC visibility pop
