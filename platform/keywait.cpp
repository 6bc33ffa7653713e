// Waiting for a key press on standard input, leaving it unread.
#include "platform/keywait.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/stop.h"
#include "platform/terminal.h"

void keyWait() {
  // A stop that is due already, a request or output that failed (whose
  // cause stays in errno for stopNow), leaves nothing to wait for.
  if (std::fflush(stdout) != 0 || stopRequested()) return;
  bool terminal = termKeyMode();
  // Readable, hung up, or not open at all: in every case there is nothing
  // more to wait for. A stop request from outside ends the wait as well, so
  // that the program gets to act on it.
  pollfd in = {STDIN_FILENO, POLLIN, 0};
  while (poll(&in, 1, -1) < 0 && errno == EINTR && !stopRequested()) {
  }
  if (terminal) termRestore();
}
