// A task's own Thread: CurTask, routines with an argument (InstTaskArg), the refusal of
// another task's Thread at every switch point, and tasks that return. Each scenario in a child.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "mtask/pipeobj.h"
#include "platform/console.h"
#include "tests/mtask/kernel.h"

namespace {

std::string seen;  // what the tasks of a scenario observed, in order
void note(const std::string& s) { seen += s; }

// The slot of a Thread, as text; "-" for null.
std::string slotOf(object t) { return t ? std::to_string(pVal(poly::GetEl(t))) : "-"; }

// CurTask answers null until the hand-over, then always the running task's
// own Thread: after a Pause, after a wait that blocked, after a sleep.
object gate = nullptr;
void firstOne() {
  note("1:" + slotOf(CurTask()) + (CurTask() == GetTask(firstOne) ? "=own " : "!own "));
  poly::Wait(gate, CurTask());  // blocks until secondOne signals
  note("1 woken:" + slotOf(CurTask()) + " ");
  Sleep(CurTask(), 2);
  note("1 slept:" + slotOf(CurTask()) + " ");
  finish(seen);
}
void secondOne() {
  note("2:" + slotOf(CurTask()) + " ");
  poly::Pause(CurTask());
  note("2 again:" + slotOf(CurTask()) + " ");
  poly::Signal(gate, CurTask());  // hands the unit over and yields
  for (;;) poly::Pause(CurTask());
}

TEST(CurTask, IsNullUntilTheHandOverThenTheRunningTasksThread) {
  ChildResult r = runKernel([] {
    note("main:" + slotOf(CurTask()) + " ");
    gate = poly::New(Sema4, 0);
    InstTask(firstOne, 1);
    InstTask(secondOne, 1);
    note("installed:" + slotOf(CurTask()) + " ");
  });
  EXPECT_EQ(r.out, "main:- installed:- 1:1=own 2:2 2 again:2 1 woken:1 1 slept:1 ") << r.err;
}

TEST(CurTask, IsNullBeforeSetUp) {
  EXPECT_CHILD_PASSED(runChild([] {
    installKernel();
    CHILD_CHECK(CurTask() == nullptr);
  }));
}

// A pool of three workers from one routine: each is handed its own object
// and finds its own Thread, so their rounds take strict turns.
void worker(object arg) {
  for (int round = 1; round <= 3; ++round) {
    note(std::string(1, static_cast<char>(pVal(arg))) + std::to_string(round) + "@" +
         slotOf(CurTask()) + " ");
    poly::Pause(CurTask());
  }
}
void poolWatcher() {
  for (;;) {
    object w = SlotTask(1);
    if (!pVal(poly::InUse(w)) && !pVal(poly::InUse(SlotTask(2))) && !pVal(poly::InUse(SlotTask(3))))
      finish(seen + "all free");
    poly::Pause(CurTask());
  }
}

TEST(InstTaskArg, APoolOfOneRoutineTakesTurnsEachWithItsObject) {
  ChildResult r = runKernel([] {
    for (char name : {'a', 'b', 'c'}) CHILD_CHECK(InstTaskArg(worker, pNum(name), 1) == 1);
    InstTask(poolWatcher, 2);  // less urgent: runs only once the workers are gone
  });
  EXPECT_EQ(r.out, "a1@1 b1@2 c1@3 a2@1 b2@2 c2@3 a3@1 b3@2 c3@3 all free") << r.err;
}

// The two tables of routines share the slots: a null routine or a full set
// of slots is refused as InstTask refuses them, and a slot that held one
// kind of routine starts the other kind when it is given one.
void argOnce(object arg) {
  note("arg " + std::to_string(pVal(arg)) + "@" + slotOf(CurTask()) + " ");
}
void plainOnce() { note("plain@" + slotOf(CurTask()) + " "); }
void reuser() {  // slot 2: every other task is more urgent
  note("free:" + std::to_string(pVal(poly::InUse(SlotTask(1)))) + " ");
  CHILD_CHECK(InstTask(plainOnce, 0) == 1);            // slot 3
  CHILD_CHECK(InstTaskArg(argOnce, pNum(7), 0) == 1);  // slot 4
  note("found:" + slotOf(GetTask(plainOnce)) + " ");
  poly::Pause(CurTask());
  // Slots 1, 3 and 4 are free again; the search goes on from slot 4.
  CHILD_CHECK(InstTask(plainOnce, 0) == 1);  // slot 4, which held an argument routine
  for (int arg = 2; arg <= 6; ++arg)         // 5, 6, 7, then round to 1 and 3
    CHILD_CHECK(InstTaskArg(argOnce, pNum(arg), 0) == 1);
  CHILD_CHECK(InstTaskArg(argOnce, pNum(9), 0) == 0);  // all seven in use
  CHILD_CHECK(InstTaskArg(nullptr, pNum(9), 0) == 0);
  note("found:" + slotOf(GetTask(plainOnce)) + " ");  // slot 3's routine is gone
  poly::Pause(CurTask());
  finish(seen);
}

TEST(InstTaskArg, SharesTheSlotsWithInstTask) {
  ChildResult r = runKernel([] {
    InstTaskArg(argOnce, pNum(1), 0);
    InstTask(reuser, 1);
  });
  EXPECT_EQ(r.out,
            "arg 1@1 free:0 found:3 plain@3 arg 7@4 found:4 plain@4 arg 2@5 arg 3@6 arg 4@7 "
            "arg 5@1 arg 6@3 ")
      << r.err;
}

// The last task to return ends the program with status 0, and what it wrote
// to a file, fully buffered, is all there; earlier returns only free their
// slots, even while the one left sleeps.
// The children leave through exit with the test's frames abandoned on the
// stack they forked from: LeakSanitizer, where there is one, stays quiet.
bool leavesThroughExit = false;
extern "C" int __lsan_is_turned_off() { return leavesThroughExit; }

constexpr int lineCount = 5000;  // some 200 KB: several buffers' worth
void writer(object arg) {
  for (int i = 0; i < lineCount; ++i) {
    std::printf("%c line %d of a task that returns\n", static_cast<char>(pVal(arg)), i);
    if (i % 1000 == 0) poly::Pause(CurTask());
  }
  if (pVal(arg) == 'b') Sleep(CurTask(), 20);  // outlives the others asleep
  std::printf("%c done\n", static_cast<char>(pVal(arg)));
}

TEST(ReturningTasks, TheLastReturnWritesOutputOutAndExitsWithZero) {
  char path[] = "/tmp/poly-returns-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ChildResult r = runKernel([fd] {
    leavesThroughExit = true;
    CHILD_CHECK(dup2(fd, STDOUT_FILENO) == STDOUT_FILENO);
    consoleBufferOutput();
    for (char name : {'a', 'b', 'c'}) InstTaskArg(writer, pNum(name), 1);
  });
  close(fd);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  unlink(path);
  EXPECT_TRUE(r.exited && r.exitCode == 0) << r.exitCode << " signal " << r.signal << r.err;
  EXPECT_EQ(r.err, "");
  std::string all = text.str();
  for (char name : {'a', 'b', 'c'}) {
    std::string last = std::string(1, name) + " line " + std::to_string(lineCount - 1);
    EXPECT_NE(all.find(last), std::string::npos) << name;
  }
  ASSERT_GE(all.size(), 7u);
  EXPECT_EQ(all.substr(all.size() - 7), "b done\n");
}

TEST(ReturningTasks, AFailingOutputAtTheEndIsNamedWithStatusOne) {
  ChildResult r = runKernel([] {
    leavesThroughExit = true;
    int full = open("/dev/full", O_WRONLY);
    CHILD_CHECK(full >= 0 && dup2(full, STDOUT_FILENO) == STDOUT_FILENO);
    consoleBufferOutput();
    InstTaskArg(writer, pNum('a'), 1);
  });
  EXPECT_TRUE(r.exited && r.exitCode == 1) << r.exitCode << " signal " << r.signal;
  EXPECT_NE(r.err.find(": standard output: No space left on device\n"), std::string::npos) << r.err;
}

// Every switch point given the Thread of another task (ready, blocked, or
// of a free slot) ends with its own text before it changes anything. The
// victims block, one on `sem` and one on the pipe's lock, the idler stays
// ready; the user runs last and makes the call.
object sem = nullptr;
object pipe = nullptr;
void semVictim() { poly::Wait(sem, CurTask()); }
void pipeVictim() { poly::Wait(pipe, CurTask()); }
void idler() {
  for (;;) poly::Pause(CurTask());
}

// A call that took the wrong Thread can leave the tasks running for ever:
// the alarm ends such a child instead of the test run.
constexpr unsigned alarmSeconds = 5;

enum class Whose { ready, blocked, freeSlot };
struct WrongThread {
  const char* name;
  void (*use)(object other);
  const char* call;  // the name the text begins with
  friend void PrintTo(const WrongThread& w, std::ostream* os) { *os << w.name; }
};

const WrongThread* wrong = nullptr;
Whose whose = Whose::ready;
void wrongUser() {
  object other = whose == Whose::ready     ? GetTask(idler)
                 : whose == Whose::blocked ? GetTask(semVictim)
                                           : SlotTask(7);
  wrong->use(other);
  finish("went on");
}

class WrongThreads : public ::testing::TestWithParam<WrongThread> {};

TEST_P(WrongThreads, EndWithTheCallsText) {
  wrong = &GetParam();
  for (Whose w : {Whose::ready, Whose::blocked, Whose::freeSlot}) {
    whose = w;
    ChildResult r = runKernel(
        [] {
          alarm(alarmSeconds);
          sem = poly::New(Sema4, 0);
          pipe = poly::New(Pipe, 16);
          InstTask(semVictim, 1);
          InstTask(pipeVictim, 1);
          InstTask(idler, 1);
          InstTask(wrongUser, 1);
          poly::Wait(pipe, nullptr);  // the lock taken, no task switched: the victim blocks
        },
        installAll);
    EXPECT_TRUE(aborted(r)) << "exit " << r.exitCode << " signal " << r.signal << " " << r.out;
    EXPECT_EQ(r.err, std::string(GetParam().call) + ": not the running task's Thread\n")
        << static_cast<int>(w);
    EXPECT_EQ(r.out, "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    SwitchPoints, WrongThreads,
    ::testing::Values(
        WrongThread{"Pause", [](object t) { poly::Pause(t); }, "Pause"},
        WrongThread{"Schedule", [](object t) { Schedule(t); }, "Pause"},
        WrongThread{"Sleep", [](object t) { Sleep(t, 5); }, "Sleep"},
        WrongThread{"SleepOfZero", [](object t) { Sleep(t, 0); }, "Sleep"},
        WrongThread{"SleepUntil", [](object t) { SleepUntil(t, TimeMs() + 50); }, "SleepUntil"},
        WrongThread{"SleepUntilPassed", [](object t) { SleepUntil(t, -1); }, "SleepUntil"},
        WrongThread{"WaitOnAnEmptySema4", [](object t) { poly::Wait(sem, t); }, "Wait"},
        WrongThread{"SignalWithAWaiter", [](object t) { poly::Signal(sem, t); }, "Signal"},
        WrongThread{"TimedWait", [](object t) { TimedWait(sem, t, 5); }, "TimedWait"},
        WrongThread{"WaitOnATakenPipe", [](object t) { poly::Wait(pipe, t); }, "Wait"},
        WrongThread{"SignalAPipeWithAWaiter", [](object t) { poly::Signal(pipe, t); }, "Signal"},
        WrongThread{"TimedWaitOnATakenPipe", [](object t) { TimedWait(pipe, t, 5); }, "TimedWait"}),
    [](const auto& info) { return info.param.name; });

// One plain routine in two slots: GetTask answers the lower slot for both,
// so the second task's Pause is refused; with CurTask the two alternate.
int twinRounds = 0;
void twinByGetTask() {
  for (;;) {
    note(slotOf(CurTask()));
    poly::Pause(GetTask(twinByGetTask));
  }
}
void twinByCurTask() {
  for (;;) {
    note(slotOf(CurTask()));
    if (++twinRounds == 6) finish(seen);
    poly::Pause(CurTask());
  }
}

TEST(WrongThreads, OneRoutineInTwoSlotsNeedsCurTask) {
  ChildResult r = runKernel([] {
    alarm(alarmSeconds);
    InstTask(twinByGetTask, 1);
    InstTask(twinByGetTask, 1);
  });
  EXPECT_TRUE(aborted(r)) << r.exitCode;
  EXPECT_EQ(r.err, "Pause: not the running task's Thread\n");
  EXPECT_EQ(r.out, "");
  r = runKernel([] {
    InstTask(twinByCurTask, 1);
    InstTask(twinByCurTask, 1);
  });
  EXPECT_EQ(r.out, "121212") << r.err;
}

// A Thread made outside the slots, with no bit set, is not the running
// task's either where the call reaches no slot check first.
TEST(WrongThreads, AThreadOfNoSlotIsRefusedByPause) {
  ChildResult r = runKernel([] {
    alarm(alarmSeconds);
    InstTask(idler, 1);
    InstTask(
        +[] { poly::Pause(poly::New(Thread, 2)); }, 1);
  });
  EXPECT_TRUE(aborted(r));
  EXPECT_EQ(r.err, "Pause: not the running task's Thread\n");
}

}  // namespace
