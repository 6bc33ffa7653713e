// Stopping from outside: interrupt, terminate and hang-up become a request acted on later.
#pragma once
// Exported from libpoly.so: the library builds with hidden visibility.
#pragma GCC visibility push(default)

#include <cstdint>

// Installs the handlers for SIGINT, SIGTERM and SIGHUP. A handler only notes
// the signal; the program acts on it at its next switch point. A signal that
// was ignored when the program started (as under nohup) stays ignored.
// SIGXFSZ, unless ignored already, is ignored from now on: a write past a
// file-size limit fails (EFBIG) as an output failure rather than killing the
// program.
//
// When the program cannot get to act on a request, because a write of
// standard output is blocked (a pipe nobody reads), a second request, or
// stopGraceSeconds after the first, ends it at once with the status stopNow
// would have given; what was still unwritten is lost then. A second request
// while standard output can take what is buffered (a regular file, a pipe or
// terminal with room) leaves the stop under way to finish, so that the
// output still ends after a whole line; once stopNow has written standard
// output out, one ends the program at once, wherever its exit waits. (The
// same signal sent twice before the first is taken is one request.)
void stopInstall();
inline constexpr unsigned stopGraceSeconds = 3;

// What stopRequested reads; stop.cpp's own.
namespace stopDetail {
extern volatile int requested;  // the signal of a pending request, or 0 (a sig_atomic_t)
extern bool watchOutput;        // standard output watched (after stopInstall)
int outputFailed();             // stopOutputFailed once a write failed, else 0
}  // namespace stopDetail

// Nonzero when the program is to stop at its next switch point: the signal
// of a pending stop request, or (after stopInstall) stopOutputFailed once a
// write of standard output has failed. In line, since every task switch
// asks.
inline constexpr int stopOutputFailed = -1;
inline int stopRequested() {
  if (stopDetail::requested) return stopDetail::requested;
  return stopDetail::watchOutput ? stopDetail::outputFailed() : 0;
}

// Blocks the process until `deadline` (clockNs) has passed, without using
// the processor, or until a stop request is pending: one that arrives
// during the wait ends it at once, and so does one already pending. The
// caller looks at stopRequested afterwards.
void stopIdleUntil(std::uint64_t deadline);

// Writes out standard output (ending the last line on a terminal, unless the
// caller knows that what it wrote last ended its line: `lineEnded`) and
// leaves with the conventional status 128 + the signal number. When standard
// output has failed (or fails now), it names the cause on standard error
// instead, as "polytest: standard output: No space left on device", and
// leaves with status 1.
[[noreturn]] void stopNow(bool lineEnded = false);

#pragma GCC visibility pop
