// Time in the kernel: sleeping tasks, timed waits on semaphores, the idle that blocks, stopping
// while every task sleeps. Each scenario runs in a child.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <string>

#include "mtask/pipeobj.h"
#include "platform/stop.h"
#include "platform/terminal.h"
#include "tests/mtask/kernel.h"
#include "tests/support/invariants.h"
#include "tests/support/pty.h"

namespace {

std::string seen;  // what the tasks of a scenario observed, in order
void note(const std::string& s) { seen += s; }

// Milliseconds of the steady clock since the first call in this process.
long msNow() {
  static auto start = std::chrono::steady_clock::now();
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count());
}

object sem = nullptr;
object sem2 = nullptr;

std::string threadsOk(std::initializer_list<object> threads) {
  std::string why = checkThreads(threads, {sem, sem2});
  return why.empty() ? "ok" : why;
}

// Wake-up order: the earliest deadline first; sleeps of one length in the
// order they were set. One priority, so that the order they run in is the
// order they woke in.
template <char Name, int Ms>
void sleeper() {
  poly::Pause(self(sleeper<Name, Ms>));  // all set their deadlines in one round
  Sleep(self(sleeper<Name, Ms>), Ms);
  note(std::string(1, Name));
  if (seen.size() == 6) finish(seen);
  for (;;) Sleep(self(sleeper<Name, Ms>), 10000);
}

TEST(Sleep, EarliestDeadlineFirstEqualSleepsInTheOrderSet) {
  ChildResult r = runKernel([] {
    InstTask(sleeper<'a', 60>, 1);
    InstTask(sleeper<'b', 20>, 1);
    InstTask(sleeper<'c', 20>, 1);
    InstTask(sleeper<'d', 40>, 1);
    InstTask(sleeper<'e', 20>, 1);
    InstTask(sleeper<'f', 1>, 1);
  });
  EXPECT_CHILD_PASSED(r);
  EXPECT_EQ(r.out, "fbceda");
}

// Equal deadlines from SleepUntil pass in the order they were set, not in
// slot order: the task of slot 1 sets its deadline after the one of slot 2.
std::int64_t t0 = 0;
void lateSetter() {
  poly::Pause(self(lateSetter));
  SleepUntil(self(lateSetter), t0 + 30);
  note("late setter, ");
  finish(seen);
}
void earlySetter() {
  SleepUntil(self(earlySetter), t0 + 30);
  note("early setter, ");
  for (;;) Sleep(self(earlySetter), 10000);
}
void earliest() {
  SleepUntil(self(earliest), t0 + 10);
  long late = static_cast<long>(TimeMs() - t0);
  note(late >= 10 ? "earliest, " : "too early, ");
  SleepUntil(self(earliest), t0 + 5);  // passed already: a Pause
  for (;;) Sleep(self(earliest), 10000);
}

TEST(SleepUntil, EqualDeadlinesInTheOrderSet) {
  ChildResult r = runKernel([] {
    t0 = TimeMs();
    InstTask(lateSetter, 1);
    InstTask(earlySetter, 1);
    InstTask(earliest, 1);
  });
  EXPECT_CHILD_PASSED(r);
  EXPECT_EQ(r.out, "earliest, early setter, late setter, ");
}

// Two deadlines pass in one look while the caller is the one that slept
// last: the other goes first, and the caller waits in its ready queue once.
template <int N>
void equalSleeper() {
  object me = self(equalSleeper<N>);
  SleepUntil(me, t0 + 20);
  note("s" + std::to_string(N) + ", ");
  if (N == 2) finish(seen + threadsOk({self(equalSleeper<1>), me}));
  for (;;) Sleep(me, 10000);
}

TEST(SleepUntil, TwoWokenInOneLookAreQueuedOnce) {
  ChildResult r = runKernel([] {
    t0 = TimeMs();
    InstTask(equalSleeper<1>, 1);
    InstTask(equalSleeper<2>, 1);
  });
  EXPECT_CHILD_PASSED(r);
  EXPECT_EQ(r.out, "s1, s2, ok");
}

// A sleeper stands in no list and is not ready; a pausing task keeps running
// meanwhile, and the sleeper comes back no earlier than its deadline.
void napper() {
  object me = self(napper);
  long from = msNow();
  Sleep(me, 30);
  long slept = msNow() - from;
  note(slept >= 30 ? "napper back late enough, " : "napper back early, ");
  finish(seen);
}
int pauses = 0;
void pauser() {
  object me = self(pauser);
  note("asleep " + std::string(Sleeping(self(napper)) ? "yes" : "no") + " " +
       threadsOk({me, self(napper)}) + ", ");
  for (;;) {
    ++pauses;
    poly::Pause(me);
  }
}

TEST(Sleep, ASleeperIsInNoQueueWhileOthersRun) {
  ChildResult r = runKernel([] {
    InstTask(napper, 1);
    InstTask(pauser, 1);
  });
  EXPECT_CHILD_PASSED(r);
  EXPECT_EQ(r.out, "asleep yes ok, napper back late enough, ");
}

// A Pause while the only other task sleeps finds nothing ready and returns at
// once: it does not wait for the sleeper's deadline.
void dozer() {
  Sleep(self(dozer), 30);
  finish(pauses > 1 ? "paused on meanwhile" : "the Pause waited for the sleeper");
}
void busy() {
  for (;;) {
    ++pauses;
    poly::Pause(self(busy));
  }
}

TEST(Sleep, APauseWhileOthersSleepReturnsAtOnce) {
  ChildResult r = runKernel([] {
    InstTask(dozer, 1);
    InstTask(busy, 2);
  });
  EXPECT_CHILD_PASSED(r);
  EXPECT_EQ(r.out, "paused on meanwhile");
}

// The last task, or the only one awake being killed: the kernel waits for the
// sleeper instead of ending the program.
void alone() {
  long from = msNow();
  Sleep(self(alone), 25);
  Sleep(self(alone), 0);  // a Pause: nothing else to run, so it goes on
  finish(msNow() - from >= 25 ? "woke" : "early");
}
void lateSleeper() {
  Sleep(self(lateSleeper), 25);
  finish(seen + "sleeper woke");
}
void quitter() {
  note("quitter ends, ");
  poly::Kill(self(quitter));
}

TEST(Sleep, ALastTaskThatSleepsWakesAgain) {
  ChildResult r = runKernel([] { InstTask(alone, 1); });
  EXPECT_CHILD_PASSED(r);
  EXPECT_EQ(r.out, "woke");
  r = runKernel([] {
    InstTask(lateSleeper, 1);
    InstTask(quitter, 1);
  });
  EXPECT_CHILD_PASSED(r);
  EXPECT_EQ(r.out, "quitter ends, sleeper woke");
}

// A time whose nanoseconds are past what the clock's count holds is a
// deadline never reached, not one long gone: the task stays asleep. The
// first case is the first whole ms past the wrap.
std::int64_t farTime = 0;
void farSleeper() {
  SleepUntil(self(farSleeper), farTime);
  finish("returned at once");
}
void farChecker() {
  std::string asleep = Sleeping(self(farSleeper)) ? "asleep" : "awake";
  Sleep(self(farChecker), 5);
  finish(asleep + (Sleeping(self(farSleeper)) ? " asleep" : " awake"));
}

TEST(SleepUntil, ATimePastTheClocksRangeWaits) {
  for (std::int64_t t : {std::int64_t{18'446'744'073'710}, std::int64_t{1} << 62, INT64_MAX}) {
    farTime = t;
    ChildResult r = runKernel([] {
      InstTask(farSleeper, 1);
      InstTask(farChecker, 1);
    });
    EXPECT_EQ(r.out, "asleep asleep") << t << " " << r.err;
  }
}

// A task blocked on a semaphore while the only other one sleeps is not the
// fatal case: the sleeper wakes and signals.
void blockedWaiter() {
  poly::Wait(sem, self(blockedWaiter));
  finish(seen + "waiter got it");
}
void lateSignaller() {
  Sleep(self(lateSignaller), 10);
  note("signal, ");
  poly::Signal(sem, self(lateSignaller));
  for (;;) Sleep(self(lateSignaller), 10000);
}

TEST(Sleep, ABlockedTaskWaitsForASleeperToSignal) {
  ChildResult r = runKernel([] {
    sem = poly::New(Sema4, 0);
    InstTask(lateSignaller, 1);
    InstTask(blockedWaiter, 1);
  });
  EXPECT_CHILD_PASSED(r);
  EXPECT_EQ(r.out, "signal, waiter got it");
}

// A timed wait that a Signal ends before its deadline takes the unit, and
// its deadline is gone: it is not woken a second time later.
void timedTaker() {
  object me = self(timedTaker);
  note("taken " + std::to_string(TimedWait(sem, me, 100)) + " count " +
       std::to_string(pVal(poly::Query(sem))) + ", ");
  poly::Wait(sem2, me);  // blocks for good: only a stale deadline would wake it
  note("woken by a stale deadline, ");
}
void giver() {
  object me = self(giver);
  poly::Signal(sem, me);  // the taker is waiting: wakes it and yields
  Sleep(me, 150);
  note(threadsOk({me, self(timedTaker)}) + " waiters " + std::to_string(pVal(poly::Acc(sem2))));
  finish(seen);
}

TEST(TimedWait, ASignalBeforeTheDeadlineHandsTheUnitOver) {
  ChildResult r = runKernel([] {
    sem = poly::New(Sema4, 0);
    sem2 = poly::New(Sema4, 0);
    InstTask(timedTaker, 1);
    InstTask(giver, 1);
  });
  EXPECT_CHILD_PASSED(r);
  EXPECT_EQ(r.out, "taken 1 count 0, ok waiters 1");
}

// A free unit is taken at once; none free and no time given answers 0 at once.
TEST(TimedWait, WithoutBlocking) {
  ChildResult r = runChild([] {
    installKernel();
    MTaskIni();
    sem = poly::New(Sema4, 1);
    InstTask(alone, 1);
    object me = GetTask(alone);
    for (int ms : {50, 0}) {
      int taken = TimedWait(sem, me, ms);
      std::printf("%d %ld ", taken, static_cast<long>(pVal(poly::Query(sem))));
    }
  });
  EXPECT_CHILD_PASSED(r);
  EXPECT_EQ(r.out, "1 0 0 0 ");
}

// Three tasks wait in turn; the middle one's time runs out. The list keeps
// the other two in order both ways, the count stays 0, and the Signals that
// follow wake them and then count, as if the middle one had never waited.
template <int N>
void waiterN() {
  object me = self(waiterN<N>);
  if (N == 2) {
    note("w2 " + std::to_string(TimedWait(sem, me, 20)) + ", ");
  } else {
    poly::Wait(sem, me);
    note("w" + std::to_string(N) + " signalled, ");
  }
  for (;;) Sleep(me, 10000);
}
std::string name(object t) {
  if (t == self(waiterN<1>)) return "w1";
  if (t == self(waiterN<2>)) return "w2";
  if (t == self(waiterN<3>)) return "w3";
  return t ? "?" : "-";
}
void inspector() {
  object me = self(inspector);
  Sleep(me, 60);
  note(threadsOk({me, self(waiterN<1>), self(waiterN<2>), self(waiterN<3>)}) + ", ");
  note("forward " + name(poly::Look(sem)));
  note(" " + name(poly::Next(sem)));
  note(" " + name(poly::Next(sem)));
  note(", backward " + name(poly::Prev(sem)) + ", ");
  note("waiting " + std::to_string(pVal(poly::Acc(sem))) + " count " +
       std::to_string(pVal(poly::Query(sem))) + ", ");
  poly::Signal(sem, me);
  poly::Signal(sem, me);
  poly::Signal(sem, me);
  note("count " + std::to_string(pVal(poly::Query(sem))));
  finish(seen);
}

TEST(TimedWait, TimeRunningOutLeavesTheListAsIfItNeverWaited) {
  ChildResult r = runKernel([] {
    sem = poly::New(Sema4, 0);
    InstTask(waiterN<1>, 1);
    InstTask(waiterN<2>, 1);
    InstTask(waiterN<3>, 1);
    InstTask(inspector, 1);
  });
  EXPECT_CHILD_PASSED(r);
  EXPECT_EQ(r.out,
            "w2 0, ok, forward w1 w3 -, backward w1, waiting 2 count 0, "
            "w1 signalled, w3 signalled, count 1");
}

// A Signal after a timeout finds nobody waiting: it counts, and the next
// timed wait takes that unit at once. On a Pipe the lock is the same.
void timesOut() {
  object me = self(timesOut);
  note(std::to_string(TimedWait(sem, me, 5)));
  poly::Signal(sem, me);
  note(" count " + std::to_string(pVal(poly::Query(sem))));
  note(" again " + std::to_string(TimedWait(sem, me, 5)));
  finish(seen);
}

TEST(TimedWait, ASignalAfterTheTimeoutCounts) {
  ChildResult r = runKernel([] {
    sem = poly::New(Sema4, 0);
    InstTask(timesOut, 1);
  });
  EXPECT_CHILD_PASSED(r);
  EXPECT_EQ(r.out, "0 count 1 again 1");
}

// On a Pipe the timed wait is for its lock: it runs out while the holder
// sleeps with the lock taken, and gets it once the holder gives it back.
object pipe = nullptr;
void lockHolder() {
  object me = self(lockHolder);
  poly::Wait(pipe, me);
  Sleep(me, 40);
  note("give back, ");
  poly::Signal(pipe, me);
  for (;;) Sleep(me, 10000);
}
void lockAsker() {
  object me = self(lockAsker);
  note("first " + std::to_string(TimedWait(pipe, me, 10)) + ", ");
  note("waiting " + std::to_string(pVal(poly::Acc(pipe))) + ", ");
  note("second " + std::to_string(TimedWait(pipe, me, 1000)) + ", lock " +
       std::to_string(pVal(poly::Query(pipe))));
  finish(seen);
}

TEST(TimedWait, OnAPipesLock) {
  ChildResult r = runKernel(
      [] {
        pipe = poly::New(Pipe, 16);
        InstTask(lockHolder, 1);
        InstTask(lockAsker, 1);
      },
      installAll);
  EXPECT_CHILD_PASSED(r);
  EXPECT_EQ(r.out, "first 0, waiting 0, give back, second 1, lock 0");
}

// Killing the semaphore counts as a Signal for a timed waiter.
void killedUnder() {
  note(std::to_string(TimedWait(sem, self(killedUnder), 1000)));
  finish(seen);
}
void killer() {
  poly::Kill(sem);
  poly::Pause(self(killer));
  for (;;) Sleep(self(killer), 10000);
}

TEST(TimedWait, TheSemaphoresKillCountsAsASignal) {
  ChildResult r = runKernel([] {
    sem = poly::New(Sema4, 0);
    InstTask(killedUnder, 1);
    InstTask(killer, 1);
  });
  EXPECT_CHILD_PASSED(r);
  EXPECT_EQ(r.out, "1");
}

// Handles that are no task of the kernel end with the texts of the
// operations that meet them.
struct BadTime {
  const char* name;
  void (*use)();
  const char* text;
  friend void PrintTo(const BadTime& b, std::ostream* os) { *os << b.name; }
};
const BadTime* badTime = nullptr;
void badTimeUser() {
  badTime->use();
  finish("went on");
}
object released() {
  object t = poly::New(Thread, 1);
  poly::Kill(pMinusOne, t);
  return t;
}

class BadTimeHandles : public ::testing::TestWithParam<BadTime> {};

TEST_P(BadTimeHandles, EndWithTheirText) {
  badTime = &GetParam();
  ChildResult r = runKernel([] { InstTask(badTimeUser, 1); });
  EXPECT_TRUE(aborted(r)) << r.out;
  EXPECT_EQ(r.err, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Time, BadTimeHandles,
    ::testing::Values(
        BadTime{"SleepOfAReleasedThread", [] { Sleep(released(), 5); }, "Bad object Instance"},
        BadTime{"SleepOfALink", [] { Sleep(poly::New(DLLink, nullptr, nullptr), 5); },
                "Bad Alias for polymorph function"},
        BadTime{"SleepOfAThreadOfNoSlot", [] { Sleep(poly::New(Thread, 3), 5); },
                "Bad object Instance"},
        BadTime{"TimedWaitOnALink",
                [] { TimedWait(poly::New(DLLink, nullptr, nullptr), self(badTimeUser), 5); },
                "Bad Alias for polymorph function"},
        BadTime{"TimedWaitOnAReleasedSemaphore",
                [] {
                  object s = poly::New(Sema4, 0);
                  poly::Kill(s);
                  TimedWait(s, self(badTimeUser), 5);
                },
                "Bad object Instance"},
        BadTime{"TimedWaitWithALink",
                [] { TimedWait(poly::New(Sema4, 0), poly::New(DLLink, nullptr, nullptr), 5); },
                "Bad Alias for polymorph function"}),
    [](const auto& info) { return info.param.name; });

// The processor stays idle while every task sleeps: three tasks sleeping a
// second each cost well under 10 ms of processor time. The bound is on the
// processor, not on the clock, so a slow machine does not fail it.
template <int N>
void secondSleeper() {
  Sleep(self(secondSleeper<N>), 1000);
  if (N == 3) {
    std::fputs("slept", stdout);
    std::fflush(stdout);
    std::_Exit(0);
  }
  for (;;) Sleep(self(secondSleeper<N>), 10000);
}

[[noreturn]] void kernelBody(void (*install)()) {
  installKernel();
  MTaskIni();
  install();
  Schedule(nullptr);
  std::_Exit(99);
}

TEST(Idle, TasksThatAllSleepLeaveTheProcessorIdle) {
  PtyChild c([] {
    kernelBody([] {
      InstTask(secondSleeper<1>, 1);
      InstTask(secondSleeper<2>, 2);
      InstTask(secondSleeper<3>, 3);
    });
  });
  ASSERT_TRUE(c.finishReading(20000));
  EXPECT_TRUE(WIFEXITED(c.status()) && WEXITSTATUS(c.status()) == 0) << c.status();
  EXPECT_NE(c.out.find("slept"), std::string::npos) << c.out;
  EXPECT_LT(c.cpuMs(), 10) << "the idle used the processor";
}

// A stop request while every task sleeps ends the program at once, with the
// status of the signal and the terminal as it was. The child leaves through
// exit, with the test's own frames abandoned on the stack it forked from:
// LeakSanitizer, where there is one, is told to stay quiet in it.
bool leavesThroughExit = false;
extern "C" int __lsan_is_turned_off() { return leavesThroughExit; }

void deepSleeper() {
  std::fputs("asleep\n", stdout);
  std::fflush(stdout);
  Sleep(self(deepSleeper), 60000);
  std::fputs("woke", stdout);
  std::_Exit(0);
}

TEST(Idle, AStopRequestWhileAllSleepEndsAtOnce) {
  for (int signo : {SIGINT, SIGTERM, SIGHUP}) {
    PtyChild c([] {
      leavesThroughExit = true;
      termKeyMode();
      stopInstall();
      kernelBody([] { InstTask(deepSleeper, 1); });
    });
    ASSERT_TRUE(c.readUntil("asleep"));
    ASSERT_TRUE(c.inKeyMode());
    kill(c.pid(), signo);
    ASSERT_TRUE(c.finishReading(5000)) << "still asleep after the signal " << signo;
    EXPECT_TRUE(WIFEXITED(c.status()) && WEXITSTATUS(c.status()) == 128 + signo)
        << c.status() << " " << c.out;
    EXPECT_TRUE(c.sameAsBefore());
    EXPECT_EQ(c.out.find("woke"), std::string::npos);
  }
}

}  // namespace
