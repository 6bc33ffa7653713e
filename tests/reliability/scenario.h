// A representative run of the whole system, checked after each step by the invariant checkers.
#pragma once

// Installs every class; creates, resizes and kills values, strings, arrays,
// streams, lists and pipes; then sets up three tasks that pass numbers
// through a pipe, block and wake on a semaphore and switch among themselves.
// It never returns: the last task flushes the output and leaves the process
// with status 0, after calling atEnd if given. A broken invariant ends it
// with status 1 and the reason on standard error.
[[noreturn]] void runScenario(void (*atEnd)() = nullptr);
