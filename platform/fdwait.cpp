// Waiting for descriptors: poll without waiting, and ppoll with the stop signals let in.
#include "platform/fdwait.h"

#include <poll.h>
#include <signal.h>

#include <cstddef>
#include <initializer_list>

#include "platform/clock_internal.h"
#include "platform/stop.h"

static_assert(fdIn == POLLIN && fdOut == POLLOUT && fdErr == POLLERR && fdHup == POLLHUP &&
              fdNval == POLLNVAL);
static_assert(sizeof(FdWait) == sizeof(pollfd) && offsetof(FdWait, fd) == offsetof(pollfd, fd) &&
              offsetof(FdWait, events) == offsetof(pollfd, events) &&
              offsetof(FdWait, revents) == offsetof(pollfd, revents));

namespace {

pollfd* asPoll(FdWait* fds) { return reinterpret_cast<pollfd*>(fds); }

// A failed call (interrupted by a signal, say) leaves no events behind.
int answered(FdWait* fds, int n, int got) {
  if (got > 0) return got;
  for (int k = 0; k < n; ++k) fds[k].revents = 0;
  return 0;
}

}  // namespace

int fdLookNow(FdWait* fds, int n) {
  return answered(fds, n, poll(asPoll(fds), static_cast<nfds_t>(n), 0));
}

void fdIdleUntil(FdWait* fds, int n, std::uint64_t deadline) {
  // As in stopIdleUntil: the stop signals are held from the test of the
  // request to the wait, which lets them in as it starts.
  sigset_t stops;
  sigset_t before;
  sigemptyset(&stops);
  for (int signo : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, signo);
  sigprocmask(SIG_BLOCK, &stops, &before);
  answered(fds, n, 0);
  while (!stopDetail::requested) {
    timespec left = clockLeftUntil(deadline);
    if (left.tv_sec == 0 && left.tv_nsec == 0) break;
    if (answered(fds, n, ppoll(asPoll(fds), static_cast<nfds_t>(n), &left, &before)) > 0) break;
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
}
