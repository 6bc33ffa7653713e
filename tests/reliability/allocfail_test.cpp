// Allocation failure at every point of the representative run, once and from then on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/heap.h"
#include "tests/reliability/scenario.h"
#include "tests/support/child.h"

namespace {

constexpr char timeoutText[] = "Memory Allocation Error Timeout";

// The run in a child, its k-th allocation failing (k 0: none). A child that
// hangs is ended by the alarm and so fails like any other crash.
ChildResult runFailing(unsigned long k, heapFailMode mode) {
  return runChild([k, mode] {
    alarm(20);
    heapFailAt(k, mode);
    runScenario();
  });
}

bool completed(const ChildResult& r) { return r.exited && r.exitCode == 0 && r.err.empty(); }
bool timedOut(const ChildResult& r) { return aborted(r) && r.err == timeoutText; }

// The number of allocations of a whole run: the child reports it on
// standard error at its exit, past a marker.
unsigned long allocationsOfARun() {
  ChildResult r = runChild([] {
    alarm(20);
    runScenario([] { std::fprintf(stderr, "allocations %lu", heapAllocCount()); });
  });
  return std::strtoul(r.err.c_str() + std::strlen("allocations "), nullptr, 10);
}

TEST(AllocFail, TheRunCompletesWithoutFailures) {
  ChildResult r = runFailing(0, heapFailMode::once);
  EXPECT_TRUE(completed(r)) << r.err;
  EXPECT_NE(r.out.find("got 3"), std::string::npos) << r.out;
}

// Every run either recovers (the emergency collection freed something and
// the allocation was retried) or ends with exactly the timeout text.
TEST(AllocFail, EveryPointFailingOnceRecoversOrTimesOut) {
  unsigned long n = allocationsOfARun();
  ASSERT_GT(n, 50u);
  int recovered = 0;
  for (unsigned long k = 1; k <= n; ++k) {
    ChildResult r = runFailing(k, heapFailMode::once);
    ASSERT_TRUE(completed(r) || timedOut(r)) << "allocation " << k << " of " << n << ": exit "
                                             << r.exitCode << " signal " << r.signal << "\n"
                                             << r.err;
    recovered += completed(r);
  }
  std::printf("%lu allocation points: %d recovered, %lu timed out\n", n, recovered, n - recovered);
  EXPECT_GT(recovered, 0);
}

TEST(AllocFail, EveryPointFailingFromThenOnTimesOut) {
  unsigned long n = allocationsOfARun();
  for (unsigned long k = 1; k <= n; ++k) {
    ChildResult r = runFailing(k, heapFailMode::fromThenOn);
    ASSERT_TRUE(completed(r) || timedOut(r)) << "allocation " << k << " of " << n << ": exit "
                                             << r.exitCode << " signal " << r.signal << "\n"
                                             << r.err;
  }
}

}  // namespace
