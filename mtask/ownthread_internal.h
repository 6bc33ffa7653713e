// The check each switch point makes that it was given the running task's own Thread.
#pragma once

#include "mtask/thread_internal.h"

// Ends the process: "<who>: not the running task's Thread" and a line end
// on standard error, then abort.
[[noreturn]] void kernelNotRunning(const char* who);

// A switch saves the caller's context into the Thread it is given, and takes
// that Thread off the processor: with another task's Thread it would drop
// that task from its queue, or link it into a second list. So a live Thread
// whose current bit is clear is refused before anything changes. Other
// handles are left to the checks of the operations that meet them.
inline void kernelOwnThread(object task, const char* who) {
  ThreadVars* v = liveThreadVars(task);
  if (v && !(v->flags & threadCurrent)) [[unlikely]]
    kernelNotRunning(who);
}
