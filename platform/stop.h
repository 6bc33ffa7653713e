// Stopping from outside: interrupt, terminate and hang-up become a request acted on later.
#pragma once

// Installs the handlers for SIGINT, SIGTERM and SIGHUP. A handler only notes
// the signal; the program acts on it at its next switch point. A signal that
// was ignored when the program started (as under nohup) stays ignored.
//
// When the program cannot get to act on a request, because a write of
// standard output is blocked (a pipe nobody reads), a second request, or
// stopGraceSeconds after the first, ends it at once with the status stopNow
// would have given; what was still unwritten is lost then.
void stopInstall();
inline constexpr unsigned stopGraceSeconds = 3;

// Nonzero when the program is to stop at its next switch point: the signal
// of a pending stop request, or (after stopInstall) stopOutputFailed once a
// write of standard output has failed.
int stopRequested();
inline constexpr int stopOutputFailed = -1;

// Writes out standard output (ending the last line on a terminal) and leaves
// with the conventional status 128 + the signal number. When standard output
// has failed (or fails now), it names the cause on standard error instead,
// as "polytest: standard output: No space left on device", and leaves with
// status 1.
[[noreturn]] void stopNow();
