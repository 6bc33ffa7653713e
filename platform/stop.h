// Stopping from outside: interrupt, terminate and hang-up become a request acted on later.
#pragma once

// Installs the handlers for SIGINT, SIGTERM and SIGHUP. A handler only notes
// the signal; the program acts on it at its next switch point.
void stopInstall();

// The signal of a pending stop request, or 0.
int stopRequested();

// Writes out standard output (ending the last line on a terminal) and leaves
// with the conventional status 128 + the signal number.
[[noreturn]] void stopNow();
