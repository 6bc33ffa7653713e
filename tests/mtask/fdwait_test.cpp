// Tasks that wait for I/O: WaitFd on pipes and socket pairs, its time-out, the idle that blocks
// in the OS for descriptors, stopping during that wait, and its refusals. Each runs in a child.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "mtask/fdwait.h"
#include "platform/stop.h"
#include "tests/mtask/kernel.h"
#include "tests/support/invariants.h"

namespace {

std::string seen;  // what the tasks of a scenario observed, in order
void note(const std::string& s) { seen += s; }

long msNow() {
  static auto start = std::chrono::steady_clock::now();
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count());
}

std::string threadsOk(std::initializer_list<object> threads) {
  std::string why = checkThreads(threads, {});
  return why.empty() ? "ok" : why;
}

int fds[2] = {-1, -1};  // the scenario's pipe or socket pair

// A grandchild that writes one byte to `fd` after `ms` and leaves.
void writeLater(int fd, int ms) {
  if (fork() == 0) {
    usleep(static_cast<useconds_t>(ms) * 1000);
    CHILD_CHECK(write(fd, "x", 1) == 1);
    _exit(0);
  }
}

void writer();

// The reader waits in no list while the writer runs; Kill on its Thread
// from another task changes nothing. The writer keeps pausing after its
// write: the round's look, not the idle, wakes the reader.
void reader() {
  object me = self(reader);
  std::int16_t got = WaitFd(me, fds[0], fdIn, -1);
  char c = 0;
  CHILD_CHECK(read(fds[0], &c, 1) == 1);
  note("reader got " + std::to_string(got) + " '" + std::string(1, c) + "', " +
       threadsOk({me, self(writer)}));
  finish(seen);
}
void writer() {
  object me = self(writer);
  object r = self(reader);
  note(std::string(WaitingFd(r) ? "waits" : "runs") + (Sleeping(r) ? " asleep " : " ") +
       threadsOk({me, r}) + ", ");
  poly::Kill(r);
  CHILD_CHECK(write(fds[1], "y", 1) == 1);
  for (;;) poly::Pause(me);
}

TEST(WaitFd, ReadableAfterAnotherTaskWrites) {
  for (bool socket : {false, true}) {
    seen.clear();
    ChildResult r = runKernel([socket] {
      CHILD_CHECK(socket ? socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0 : pipe(fds) == 0);
      InstTask(reader, 1);
      InstTask(writer, 1);
    });
    EXPECT_CHILD_PASSED(r);
    EXPECT_EQ(r.out, "waits ok, reader got 1 'y', ok") << socket;
  }
}

// What is there already is answered at once, with no switch: the other task
// has not run. So is a descriptor that cannot be waited on, and ms 0 looks
// once: nothing to read answers 0.
struct AtOnce {
  const char* name;
  int (*fd)();
  std::int16_t events;
  std::int32_t ms;
  std::int16_t answer;
  friend void PrintTo(const AtOnce& a, std::ostream* os) { *os << a.name; }
};
const AtOnce* atOnce = nullptr;
bool otherRan = false;
void asker() {
  object me = self(asker);
  long from = msNow();
  std::int16_t got = WaitFd(me, atOnce->fd(), atOnce->events, atOnce->ms);
  std::printf("%d %s %s", got, otherRan ? "switched" : "no switch",
              msNow() - from < 500 ? "soon" : "late");
  finish(threadsOk({me}));
}
void other() {
  otherRan = true;
  for (;;) poly::Pause(self(other));
}

class AtOnceCases : public ::testing::TestWithParam<AtOnce> {};

TEST_P(AtOnceCases, AnswerWithoutWaiting) {
  atOnce = &GetParam();
  ChildResult r = runKernel([] {
    CHILD_CHECK(pipe(fds) == 0);
    InstTask(asker, 1);
    InstTask(other, 1);
  });
  EXPECT_CHILD_PASSED(r);
  EXPECT_EQ(r.out, std::to_string(GetParam().answer) + " no switch soonok");
}

INSTANTIATE_TEST_SUITE_P(
    WaitFd, AtOnceCases,
    ::testing::Values(AtOnce{"Writable", [] { return fds[1]; }, fdOut, -1, fdOut},
                      AtOnce{"ReadableAlready",
                             [] {
                               CHILD_CHECK(write(fds[1], "z", 1) == 1);
                               return fds[0];
                             },
                             fdIn | fdOut, -1, fdIn},
                      AtOnce{"Closed",
                             [] {
                               close(fds[0]);
                               return fds[0];
                             },
                             fdIn, -1, fdNval},
                      AtOnce{"MinusOne", [] { return -1; }, fdIn, -1, fdNval},
                      AtOnce{"WriterGone",
                             [] {
                               close(fds[1]);
                               return fds[0];
                             },
                             fdIn, -1, fdHup},
                      AtOnce{"ReaderGone",
                             [] {
                               close(fds[0]);
                               return fds[1];
                             },
                             fdOut, -1, fdOut | fdErr},
                      AtOnce{"ZeroMsNothingThere", [] { return fds[0]; }, fdIn, 0, 0}),
    [](const auto& info) { return info.param.name; });

// The time runs out: 0, no earlier than asked and not much later, while the
// other task runs; the wait leaves no record behind.
void timedReader() {
  object me = self(timedReader);
  long from = msNow();
  std::int16_t got = WaitFd(me, fds[0], fdIn, 40);
  long waited = msNow() - from;
  note(std::to_string(got) + (waited >= 40 && waited < 1000 ? " on time " : " off time ") +
       (otherRan ? "other ran " : "other idle ") + (WaitingFd(me) ? "still waits " : "done ") +
       (otherRan ? threadsOk({me, self(other)}) : threadsOk({me})));
  finish(seen);
}

TEST(WaitFd, TimeOutAnswersZeroOnTime) {
  for (bool alone : {true, false}) {
    ChildResult r = runKernel([alone] {
      CHILD_CHECK(pipe(fds) == 0);
      InstTask(timedReader, 1);
      if (!alone) InstTask(other, 1);
    });
    EXPECT_CHILD_PASSED(r);
    EXPECT_EQ(r.out, std::string("0 on time ") + (alone ? "other idle" : "other ran") + " done ok");
  }
}

// Two tasks wait for one pipe that another process writes to: its events
// wake both, in slot order, though the second is the one that blocked
// last; the ready queue holds each once.
template <int N>
void twin() {
  object me = self(twin<N>);
  std::int16_t got = WaitFd(me, fds[0], fdIn, 5000);
  note("twin" + std::to_string(N) + " " + std::to_string(got) + ", ");
  if (N == 2) finish(seen + threadsOk({self(twin<1>), me}));
  for (;;) Sleep(me, 10000);
}

TEST(WaitFd, TwoTasksOnOneDescriptorBothWake) {
  ChildResult r = runKernel([] {
    CHILD_CHECK(pipe(fds) == 0);
    writeLater(fds[1], 20);
    InstTask(twin<1>, 1);
    InstTask(twin<2>, 1);
  });
  EXPECT_CHILD_PASSED(r);
  EXPECT_EQ(r.out, "twin1 1, twin2 1, ok");
}

// The idle blocks in the OS: 100 ms waiting for another process's write
// cost the processor well under 20 ms.
long cpuMs() {
  rusage u = {};
  getrusage(RUSAGE_SELF, &u);
  auto ms = [](const timeval& tv) { return tv.tv_sec * 1000L + tv.tv_usec / 1000; };
  return ms(u.ru_utime) + ms(u.ru_stime);
}
void idleReader() {
  object me = self(idleReader);
  long cpu = cpuMs();
  long from = msNow();
  std::int16_t got = WaitFd(me, fds[0], fdIn, -1);
  long waited = msNow() - from;
  cpu = cpuMs() - cpu;
  std::printf("%d %s %s", got, waited >= 90 ? "waited" : "early", cpu < 20 ? "idle" : "busy");
  finish("");
}
void lateSleeper() {
  for (;;) Sleep(self(lateSleeper), 10000);
}

TEST(WaitFd, TheIdleBlocksInTheOs) {
  ChildResult r = runKernel([] {
    CHILD_CHECK(pipe(fds) == 0);
    writeLater(fds[1], 100);
    InstTask(idleReader, 1);
    InstTask(lateSleeper, 1);  // a deadline beside the descriptor
  });
  EXPECT_CHILD_PASSED(r);
  EXPECT_EQ(r.out, "1 waited idle");
}

// A stop request while the only task waits for a descriptor ends the program
// at once with the signal's status. It leaves through exit, with the test's
// frames abandoned on the stack it forked from: LeakSanitizer, where there
// is one, stays quiet in it.
bool leavesThroughExit = false;
extern "C" int __lsan_is_turned_off() { return leavesThroughExit; }

void foreverReader() {
  WaitFd(self(foreverReader), fds[0], fdIn, -1);
  std::fputs("woke", stdout);
  std::_Exit(0);
}

TEST(WaitFd, AStopRequestDuringTheWaitEndsTheProgram) {
  ChildResult r = runKernel([] {
    leavesThroughExit = true;
    stopInstall();
    CHILD_CHECK(pipe(fds) == 0);
    if (fork() == 0) {
      usleep(50'000);
      kill(getppid(), SIGTERM);
      _exit(0);
    }
    InstTask(foreverReader, 1);
  });
  EXPECT_TRUE(r.exited && r.exitCode == 128 + SIGTERM) << r.exitCode << " " << r.err;
  EXPECT_EQ(r.out, "");
}

// Refusals: a Thread that is not the caller's own, and handles that are no
// slot's Thread, end the process with their text before anything changes.
struct BadWait {
  const char* name;
  void (*use)();
  const char* text;
  friend void PrintTo(const BadWait& b, std::ostream* os) { *os << b.name; }
};
const BadWait* badWait = nullptr;
void badUser() {
  badWait->use();
  finish("went on");
}
void bystander() {
  for (;;) poly::Pause(self(bystander));
}

class BadWaits : public ::testing::TestWithParam<BadWait> {};

TEST_P(BadWaits, EndWithTheirText) {
  badWait = &GetParam();
  ChildResult r = runKernel([] {
    InstTask(badUser, 1);
    InstTask(bystander, 1);
  });
  EXPECT_TRUE(aborted(r)) << r.out;
  EXPECT_EQ(r.err, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    WaitFd, BadWaits,
    ::testing::Values(BadWait{"AnotherTasksThread", [] { WaitFd(self(bystander), 0, fdIn, -1); },
                              "WaitFd: not the running task's Thread\n"},
                      BadWait{"ALink",
                              [] { WaitFd(poly::New(DLLink, nullptr, nullptr), 0, fdIn, 5); },
                              "Bad Alias for polymorph function"},
                      BadWait{"AThreadOfNoSlot", [] { WaitFd(poly::New(Thread, 3), 0, fdIn, 5); },
                              "Bad object Instance"},
                      BadWait{"Null", [] { WaitFd(nullptr, 0, fdIn, 5); }, "Bad object Instance"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
