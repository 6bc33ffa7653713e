// The steady clock and the idle wait: it lasts until its deadline, and a stop request ends it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "platform/clock.h"
#include "platform/stop.h"
#include "tests/support/child.h"

namespace {

constexpr std::uint64_t nsPerMs = 1'000'000;

TEST(Clock, NeverGoesBack) {
  std::uint64_t last = clockNs();
  for (int i = 0; i < 1000; ++i) {
    std::uint64_t now = clockNs();
    EXPECT_GE(now, last);
    last = now;
  }
}

TEST(IdleUntil, LastsAtLeastUntilTheDeadline) {
  for (std::uint64_t ms : {0, 1, 20}) {
    std::uint64_t deadline = clockNs() + ms * nsPerMs;
    stopIdleUntil(deadline);
    EXPECT_GE(clockNs(), deadline) << ms;
  }
  std::uint64_t past = clockNs() - 5 * nsPerMs;
  stopIdleUntil(past);  // at once
}

// In a child: a stop request that is pending, or that comes during the wait,
// ends it long before its deadline.
TEST(IdleUntil, AStopRequestEndsIt) {
  ChildResult pending = runChild([] {
    stopInstall();
    std::raise(SIGTERM);
    std::uint64_t from = clockNs();
    stopIdleUntil(from + 60'000 * nsPerMs);
    std::printf("%d %s", stopRequested(), clockNs() - from < 5'000 * nsPerMs ? "soon" : "late");
  });
  EXPECT_CHILD_PASSED(pending);
  EXPECT_EQ(pending.out, "15 soon");

  ChildResult during = runChild([] {
    stopInstall();
    if (fork() == 0) {  // the grandchild asks the child to stop while it waits
      usleep(50'000);
      kill(getppid(), SIGINT);
      _exit(0);
    }
    std::uint64_t from = clockNs();
    stopIdleUntil(from + 60'000 * nsPerMs);
    std::printf("%d %s", stopRequested(), clockNs() - from < 5'000 * nsPerMs ? "soon" : "late");
  });
  EXPECT_CHILD_PASSED(during);
  EXPECT_EQ(during.out, "2 soon");
}

}  // namespace
