// Stopping from outside: the handlers note the signal; stopNow leaves cleanly.
#include "platform/stop.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace {

volatile sig_atomic_t requested = 0;

void note(int signo) { requested = signo; }

}  // namespace

void stopInstall() {
  struct sigaction sa = {};
  sa.sa_handler = note;
  sa.sa_flags = SA_RESTART;  // a write under way completes: no output is lost
  sigemptyset(&sa.sa_mask);
  for (int signo : {SIGINT, SIGTERM, SIGHUP}) sigaction(signo, &sa, nullptr);
}

int stopRequested() { return requested; }

void stopNow() {
  // The last pass has no line end of its own; on a terminal, end its line so
  // that the shell's prompt starts afresh. A file keeps the bytes as written.
  if (isatty(STDOUT_FILENO)) std::fputc('\n', stdout);
  std::fflush(stdout);
  std::exit(128 + requested);
}
