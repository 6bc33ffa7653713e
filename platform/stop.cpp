// Stopping from outside: the handlers note the signal; stopNow leaves cleanly.
#include "platform/stop.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "platform/clock_internal.h"

namespace stopDetail {
// The header names it without the signal headers (they bring in names a
// program may use for its own): the type is the same.
static_assert(std::is_same_v<sig_atomic_t, int>);
volatile int requested = 0;
// Standard output is the program's own only where stopInstall was called.
bool watchOutput = false;

int outputFailed() { return ferror_unlocked(stdout) ? stopOutputFailed : 0; }
}  // namespace stopDetail

namespace {

using stopDetail::requested;
using stopDetail::watchOutput;

constexpr int stopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Set once standard output has been written out for the last time (or has
// failed): from then on nothing of it is left to wait for.
volatile sig_atomic_t outputDone = 0;

// The way out when the program cannot get to its next switch point; only
// async-signal-safe calls.
void leaveAtOnce() { _exit(128 + requested); }

// Whether what is buffered for standard output can still go out without the
// program waiting on someone else: always for a regular file (its writes
// complete), for a pipe, terminal or socket while it has room now. The
// buffer itself is the C library's and may be in the middle of a flush, so
// a handler cannot write it out; the program's own way out, at most one
// pass away, does. Only async-signal-safe calls.
bool outputCanMove() {
  if (outputDone) return false;
  struct stat st = {};
  if (fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode)) return true;
  pollfd out = {STDOUT_FILENO, POLLOUT, 0};
  return poll(&out, 1, 0) == 1 && out.revents == POLLOUT;
}

void onGraceOver(int) { leaveAtOnce(); }

// Every handler here runs with the others held off, so that two requests
// arriving together are seen one after the other.
void handle(int signo, void (*handler)(int)) {
  struct sigaction sa = {};
  sa.sa_handler = handler;
  sa.sa_flags = SA_RESTART;  // a write under way completes: no output is lost
  sigemptyset(&sa.sa_mask);
  for (int s : stopSignals) sigaddset(&sa.sa_mask, s);
  sigaddset(&sa.sa_mask, SIGALRM);
  sigaction(signo, &sa, nullptr);
}

// The grace's alarm is taken only with the first request: until then
// SIGALRM keeps whatever action it had. A later request is for output that
// cannot move (two come together from `timeout`, which signals the program
// and then its group): while it can, the stop under way still writes every
// pass out whole.
void note(int signo) {
  int interrupted = errno;  // the program's, which stopNow may yet report
  if (requested) {
    if (!outputCanMove()) leaveAtOnce();
  } else {
    requested = signo;
    handle(SIGALRM, onGraceOver);
    alarm(stopGraceSeconds);
  }
  errno = interrupted;
}

bool actionIs(int signo, void (*action)(int)) {
  struct sigaction now = {};
  return sigaction(signo, nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) &&
         now.sa_handler == action;
}

// A stream in error stays so: the flag costs one test at each switch point
// rather than a check of every write. The cause is the error of a write
// tried once more, when something was buffered since; otherwise the one
// the failed write left (`seen`): nothing between it and the switch point
// sets another.
[[noreturn]] void leaveOnOutputFailure(int seen) {
  errno = 0;
  std::fflush(stdout);
  int cause = errno != 0 ? errno : seen != 0 ? seen : EIO;
  outputDone = 1;
  std::fprintf(stderr, "%s: standard output: %s\n", program_invocation_short_name,
               std::strerror(cause));
  std::exit(1);
}

}  // namespace

void stopInstall() {
  watchOutput = true;
  for (int signo : stopSignals)
    if (!actionIs(signo, SIG_IGN)) handle(signo, note);
  // Past a file-size limit a write would end the program by SIGXFSZ, with
  // nothing said and the buffer lost; ignored, the write fails with EFBIG
  // and the output's failure is named like any other.
  if (actionIs(SIGXFSZ, SIG_DFL)) signal(SIGXFSZ, SIG_IGN);
}

void stopIdleUntil(std::uint64_t deadline) {
  // The stop signals stay held from the test of the request to the wait,
  // which lets them in again as it starts: one that comes in between is not
  // missed until the deadline, it ends the wait at once.
  sigset_t stops;
  sigset_t before;
  sigemptyset(&stops);
  for (int signo : stopSignals) sigaddset(&stops, signo);
  sigprocmask(SIG_BLOCK, &stops, &before);
  while (!requested) {
    timespec left = clockLeftUntil(deadline);
    if (left.tv_sec == 0 && left.tv_nsec == 0) break;
    ppoll(nullptr, 0, &left, &before);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

void stopNow(bool lineEnded) {
  int seen = errno;
  if (ferror_unlocked(stdout)) leaveOnOutputFailure(seen);
  // The last pass has no line end of its own; on a terminal, end its line so
  // that the shell's prompt starts afresh. A file keeps the bytes as written.
  if (!lineEnded && isatty(STDOUT_FILENO)) std::fputc('\n', stdout);
  if (std::fflush(stdout) != 0) leaveOnOutputFailure(errno);
  outputDone = 1;  // what runs at exit (a trace, statistics) may still wait
  std::exit(128 + requested);
}
