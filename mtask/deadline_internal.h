// The kernel's deadlines: one a slot at most, for a sleeping task or a timed wait, earliest first.
#pragma once

#include <cstdint>

#include "core/object.h"
#include "mtask/thread_internal.h"

// A sleeping task, or a task in a timed wait, has a deadline. A sleeper is
// blocked and stands in no list; a timed waiter is blocked and stands in the
// semaphore's waiting list. Deadlines are kept in the clock's nanoseconds
// (platform/clock.h).

inline constexpr std::uint64_t nsPerMs = 1'000'000;

// The largest time in ms whose nanoseconds the clock's count holds.
inline constexpr std::int64_t lastMs = static_cast<std::int64_t>(UINT64_MAX / nsPerMs);

// The clock's nanoseconds of ms milliseconds (0 or more): the one ms -> ns
// of the kernel. Past lastMs the product would wrap round to a time long
// gone: such a time is the clock's last, which it never reaches.
constexpr std::uint64_t deadlineNsOfMs(std::int64_t ms) {
  return ms > lastMs ? UINT64_MAX : static_cast<std::uint64_t>(ms) * nsPerMs;
}
static_assert(deadlineNsOfMs(3) == 3'000'000 && deadlineNsOfMs(lastMs + 1) == UINT64_MAX);

// Deadlines set and not yet passed or dropped; the scheduler looks at the
// clock only while there are some.
extern int deadlineCount;

// The deadline ms milliseconds from now.
std::uint64_t deadlineAfter(std::int32_t ms);

// Sets the deadline of the slot Thread `thread` (record v), which must be
// blocked already: at `at` (clockNs) it is due, and is taken out of
// `waitList` then when that is not null. Equal deadlines fall due in the
// order they were set.
void deadlineSet(ThreadVars* v, object thread, std::uint64_t at, object waitList);

// The Thread got what it waited for (a Signal, or its semaphore's Kill): its
// deadline, if it has one, is forgotten.
void deadlineDrop(object thread);

// Whether the last timed wait of this slot Thread ran out; answers once.
bool deadlineRanOut(ThreadVars* v);

// The Thread of the earliest deadline that is `now` or earlier, its deadline
// gone and, in a timed wait, out of the waiting list already (the wait ran
// out); null when none is due. It is still blocked: the scheduler makes it
// ready.
object deadlineTakeDue(std::uint64_t now);

// The earliest deadline set; only while deadlineCount is not 0.
std::uint64_t deadlineFirst();

// Whether a slot's Thread sleeps (a deadline without a waiting list).
bool deadlineSleeps(object thread);
