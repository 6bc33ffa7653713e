// The scheduler, each scenario in a child: set-up, slots, ready orders, ending tasks, fatal
// endings.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/taskstack.h"
#include "tests/mtask/kernel.h"

namespace {

std::string seen;  // what the tasks of a scenario observed, in order

void note(const std::string& s) { seen += s; }
std::string num(object v) { return std::to_string(pVal(v)); }

// A task of no interest that stays ready.
void idler() {
  for (;;) poly::Pause(self(idler));
}

TEST(MTaskIni, SecondCallKeepsTheFirstSetUp) {
  ChildResult r = runChild([] {
    installKernel();
    int first = MTaskIni();
    object kept[taskPriorities];
    for (int p = 0; p < taskPriorities; ++p) kept[p] = taskSys[p];
    int second = MTaskIni();
    bool same = true;
    for (int p = 0; p < taskPriorities; ++p) same = same && kept[p] == taskSys[p] && queued(p) == 0;
    std::printf("%d %d %s", first, second, same ? "kept" : "changed");
  });
  EXPECT_EQ(r.out, "1 0 kept");
}

// The demonstration's set-up.
void safety() { idler(); }
void tasktwo() { finish("tasktwo ran first"); }
void taskone() {
  note("taskone first, cur " + num(poly::IsCur(self(taskone))));
  note(", others " + std::to_string(isCur(self(tasktwo)) + isCur(self(safety))));
  finish(seen);
}

TEST(Scheduler, DemoSetUpGivesSlotsOneToThreeAndStartsTaskone) {
  ChildResult r = runKernel([] {
    InstTask(safety, 2);
    InstTask(taskone, 1);
    InstTask(tasktwo, 1);
    for (TRtnType tm : {safety, taskone, tasktwo}) note(num(poly::GetEl(GetTask(tm))));
    note(poly::Look(taskSys[1]) == GetTask(taskone) ? " 1:taskone" : " 1:?");
    note(poly::Next(taskSys[1]) == GetTask(tasktwo) ? ",tasktwo" : ",?");
    note(poly::Look(taskSys[2]) == GetTask(safety) ? " 2:safety" : " 2:?");
    note(" sizes ");
    for (int p = 0; p < taskPriorities; ++p) note(std::to_string(queued(p)));
    note(" ");
  });
  EXPECT_EQ(r.out, "123 1:taskone,tasktwo 2:safety sizes 0210 taskone first, cur 4, others 0");
}

TEST(Scheduler, InstTaskClampsThePriority) {
  ChildResult r = runChild([] {
    installKernel();
    MTaskIni();
    for (std::int16_t given : {9, -2, 0, 3, 1}) {
      long before[taskPriorities];
      for (int p = 0; p < taskPriorities; ++p) before[p] = queued(p);
      InstTask(idler, given);
      std::printf("%d>", given);
      for (int p = 0; p < taskPriorities; ++p)
        if (queued(p) != before[p]) std::printf("%d", p);
      std::printf(" ");
    }
  });
  EXPECT_EQ(r.out, "9>3 -2>0 0>0 3>3 1>1 ");
}

void twice() { idler(); }
void once() { idler(); }
void never() {}

TEST(Scheduler, SevenSlotsAndTheLowestSlotOfARoutine) {
  ChildResult r = runChild([] {
    installKernel();
    MTaskIni();
    std::string got;
    got += num(pNum(InstTask(twice, 1)));
    got += num(pNum(InstTask(once, 1)));
    for (int k = 3; k <= 7; ++k) got += num(pNum(InstTask(twice, 3)));
    got += " eighth " + num(pNum(InstTask(never, 0)));
    got += " twice@" + num(poly::GetEl(GetTask(twice)));
    got += " once@" + num(poly::GetEl(GetTask(once)));
    got += GetTask(never) ? " never@?" : " never@none";
    std::printf("%s %ld", got.c_str(), queued(0));
  });
  EXPECT_EQ(r.out, "1111111 eighth 0 twice@1 once@2 never@none 0");
}

// Two tasks of one priority alternate strictly; the less urgent third one
// never runs; exactly the running task bears the current bit.
void altA();
void altB();
void altC() { finish("altC ran"); }
std::string curBits() {
  std::string b;
  for (TRtnType tm : {altA, altB, altC}) b += isCur(self(tm)) ? '1' : '0';
  return b;
}
void altA() {
  for (int i = 0; i < 3; ++i) {
    note("A" + curBits() + " ");
    poly::Pause(self(altA));
  }
  finish(seen);
}
void altB() {
  for (;;) {
    note("B" + curBits() + " ");
    poly::Pause(self(altB));
  }
}

TEST(Scheduler, SamePriorityAlternatesStrictly) {
  ChildResult r = runKernel([] {
    InstTask(altA, 1);
    InstTask(altC, 2);
    InstTask(altB, 1);
  });
  EXPECT_EQ(r.out, "A100 B010 A100 B010 A100 B010 ");
}

void loner() {
  int kept = 17;
  object got = poly::Pause(self(loner));
  note(got ? "answer?" : "null");
  note(" cur" + num(poly::IsCur(self(loner))) + " kept" + std::to_string(kept));
  finish(seen);
}

TEST(Scheduler, PauseWithNothingElseReadyGoesOnAtOnce) {
  ChildResult r = runKernel([] { InstTask(loner, 2); });
  EXPECT_EQ(r.out, "null cur4 kept17");
}

void urgent() {
  note("0");
  poly::Pause(self(urgent));
  note("0");
  finish(seen);
}
void lazy() {
  note("3");
  poly::Pause(self(lazy));
  note("3 again");
}

TEST(Scheduler, PausingHandsEvenToALessUrgentTask) {
  ChildResult r = runKernel([] {
    InstTask(lazy, 3);
    InstTask(urgent, 0);
  });
  EXPECT_EQ(r.out, "030");
}

// SetP keeps any low 8 bits, but there are four ready queues: a task whose
// priority is past the last one is queued as the least urgent, after a pause
// and when a Signal wakes it, as InstTask would have clamped it.
object gate = nullptr;  // a Sema4 at 0
void raised() {
  poly::SetP(self(raised), 9);
  poly::Pause(self(raised));
  note(" raised back p" + num(poly::GetP(self(raised))));
  poly::Wait(gate, self(raised));
  note(" raised woken");
  finish(seen);
}
void lowly() {
  note("in queue 3: " + std::to_string(queued(3)));
  poly::Pause(self(lowly));
  note(" lowly signals");
  poly::Signal(gate, self(lowly));
  note(" lowly back");
}

TEST(Scheduler, APriorityPastTheLastQueuesAsTheLeastUrgent) {
  ChildResult r = runKernel([] {
    gate = poly::New(Sema4, 0);
    InstTask(raised, 1);
    InstTask(lowly, 3);
  });
  EXPECT_EQ(r.out, "in queue 3: 1 raised back p9 lowly signals raised woken") << r.err;
}

// The slot whose stack holds addr, or -1.
int slotOf(const void* addr) {
  auto a = reinterpret_cast<std::uintptr_t>(addr);
  for (int k = 0; k < taskSlotCount; ++k) {
    auto top = reinterpret_cast<std::uintptr_t>(taskStackTop(k));
    if (a < top && a >= top - taskStackSize) return k;
  }
  return -1;
}

void killer() {
  int here = 0;
  note("K@" + std::to_string(slotOf(&here)));
  poly::Kill(self(killer));
  note(" Kill returned");
}
void fresh() {
  int here = 0;
  note(" N begins@" + std::to_string(slotOf(&here)));
  finish(seen);
}
void manager() {
  object k = GetTask(killer);  // the routine entry outlives its task
  note(" bits" + num(poly::InUse(k)) + num(poly::IsBlk(k)) + num(poly::IsCur(k)));
  std::int16_t done = InstTask(fresh, 0);
  note(" inst" + std::to_string(done) + "@" + num(poly::GetEl(GetTask(fresh))));
  poly::Pause(self(manager));
  note(" manager again");
}

TEST(Scheduler, KilledTaskFreesItsSlotForARoutineStartingAfresh) {
  ChildResult r = runKernel([] {
    InstTask(killer, 0);
    for (int k = 2; k <= 6; ++k) InstTask(idler, 3);
    InstTask(manager, 1);  // slot 7: the next search wraps round to slot 1
  });
  EXPECT_EQ(r.out, "K@1 bits000 inst1@1 N begins@1") << r.err;
}

// The search for a free slot goes on from the slot given last, round from
// 7 to 1: a slot freed below it waits until the search comes round to it.
int slotGiven(TRtnType tm) {
  bool before[taskSlotCount];
  for (int k = 0; k < taskSlotCount; ++k) before[k] = pVal(poly::InUse(SlotTask(k))) != 0;
  if (!InstTask(tm, 3)) return 0;
  for (int k = 0; k < taskSlotCount; ++k)
    if (!before[k] && pVal(poly::InUse(SlotTask(k)))) return k;
  return -1;
}
void quitter() { poly::Kill(self(quitter)); }
void installer() {
  for (int i = 0; i < 7; ++i) note(std::to_string(slotGiven(idler)) + " ");
  finish(seen);
}

TEST(Scheduler, TheSearchForASlotGoesOnFromTheSlotGivenLast) {
  ChildResult r = runKernel([] {
    InstTask(quitter, 0);    // slot 1, freed at once by its task
    InstTask(installer, 1);  // slot 2
  });
  EXPECT_EQ(r.out, "3 4 5 6 7 1 0 ") << r.err;
}

int returns = 0;
void returner() { note(returns++ ? " R again" : "R"); }
void watcher() {
  object t = GetTask(returner);
  note(" bits" + num(poly::InUse(t)) + num(poly::IsCur(t)));
  InstTask(returner, 0);
  poly::Pause(self(watcher));
  finish(seen);
}

TEST(Scheduler, ReturningRoutineEndsAsItsOwnKill) {
  ChildResult r = runKernel([] {
    InstTask(returner, 0);
    InstTask(watcher, 1);
  });
  EXPECT_EQ(r.out, "R bits00 R again");
}

// A second MTaskIni keeps the eight Threads of the first, each free in its own slot.
TEST(MTaskIni, SecondCallKeepsTheThreads) {
  ChildResult r = runChild([] {
    installKernel();
    MTaskIni();
    object kept[taskSlotCount];
    for (int k = 0; k < taskSlotCount; ++k) kept[k] = SlotTask(k);
    MTaskIni();
    for (int k = 0; k < taskSlotCount; ++k) {
      object t = SlotTask(k);
      std::printf("%s%ld%ld ", t == kept[k] ? "" : "new ", static_cast<long>(pVal(poly::GetEl(t))),
                  static_cast<long>(pVal(poly::InUse(t))));
    }
    std::printf("%s", SlotTask(taskSlotCount) ? "ninth" : "eight");
  });
  EXPECT_EQ(r.out, "00 10 20 30 40 50 60 70 eight");
}

// InstTask stores the clamped priority in the Thread, not only in the queue it picks.
TEST(Scheduler, InstTaskGivesTheThreadTheClampedPriority) {
  ChildResult r = runChild([] {
    installKernel();
    MTaskIni();
    int slot = 0;
    for (std::int16_t given : {9, -2, 2}) {
      InstTask(idler, given);  // slots 1, 2, 3 in turn
      std::printf("%ld ", static_cast<long>(pVal(poly::GetP(SlotTask(++slot)))));
    }
  });
  EXPECT_EQ(r.out, "3 0 2 ");
}

// A refused InstTask leaves the search where it began: with every slot in use after slot 7
// was given, the next search still starts at 7, so once slots 2 and 7 are free again, 7 comes
// first and then 2.
void quit2() { poly::Kill(self(quit2)); }
void quit7() { poly::Kill(self(quit7)); }
void refilled() {
  note(std::to_string(slotGiven(idler)) + " ");
  note(std::to_string(slotGiven(idler)));
  finish(seen);
}

TEST(Scheduler, ARefusedInstTaskLeavesTheSearchWhereItBegan) {
  ChildResult r = runKernel([] {
    InstTask(refilled, 1);  // slot 1
    InstTask(quit2, 0);     // slot 2, freed at once by its task
    for (int k = 3; k <= 6; ++k) InstTask(idler, 3);
    InstTask(quit7, 0);  // slot 7
    note(std::to_string(InstTask(never, 0)) + " ");
  });
  EXPECT_EQ(r.out, "0 7 2") << r.err;
}

// After a switch away from a blocked task exactly the running one bears the current bit; a
// Wait that blocked answers the task, and Signal and Pause that switched answer the task and
// null once their caller runs again.
object gateOf = nullptr;  // a Sema4 at 0
void blockedA();
void signalB();
std::string bitsOf(object t) {
  return num(poly::InUse(t)) + num(poly::IsBlk(t)) + num(poly::IsCur(t));
}
std::string bothBits() { return bitsOf(self(blockedA)) + "," + bitsOf(self(signalB)); }
void blockedA() {
  note("A waits ");
  object got = poly::Wait(gateOf, self(blockedA));
  note(std::string("A woken ") + (got == self(blockedA) ? "task " : "? ") + bothBits() + " ");
  got = poly::Pause(self(blockedA));
  note(std::string("A back ") + (got ? "? " : "null "));
  poly::Pause(self(blockedA));
}
void signalB() {
  note("B sees " + bothBits() + " ");
  object got = poly::Signal(gateOf, self(signalB));
  note(std::string("B signalled ") + (got == self(signalB) ? "task " : "? ") + bothBits() + " ");
  got = poly::Pause(self(signalB));
  note(std::string("B back ") + (got ? "?" : "null"));
  finish(seen);
}

TEST(Scheduler, OnlyTheRunningTaskIsCurrentAcrossABlockAndItsWaking) {
  ChildResult r = runKernel([] {
    gateOf = poly::New(Sema4, 0);
    InstTask(blockedA, 1);
    InstTask(signalB, 1);
  });
  EXPECT_EQ(r.out,
            "A waits B sees 120,104 A woken task 104,100 B signalled task 100,104 A back null "
            "B back null")
      << r.err;
}

// Endings that abort with a text on standard error.
void lastKill() { poly::Kill(self(lastKill)); }
void lastReturn() { std::printf("unflushed"); }
void blocker() {
  object sem = poly::New(Sema4, 0);
  poly::Wait(sem, self(blocker));
  finish("Wait returned");
}
int deep(int n) {
  volatile char frame[512];
  frame[0] = static_cast<char>(n);
  if (n < 0) return 0;  // never: keeps the recursion from being seen as endless
  return deep(n + 1) + frame[0];
}
void overflow() { finish(std::to_string(deep(0))); }

struct Fatal {
  const char* name;
  TRtnType task;  // installed with priority 1, or none
  const char* text;
  friend void PrintTo(const Fatal& f, std::ostream* os) { *os << f.name; }
};

class FatalEndings : public ::testing::TestWithParam<Fatal> {};

TEST_P(FatalEndings, AbortWithTheirText) {
  ChildResult r = runKernel([] {
    if (GetParam().task) InstTask(GetParam().task, 1);
  });
  EXPECT_TRUE(aborted(r)) << "exit " << r.exitCode << " signal " << r.signal;
  EXPECT_EQ(r.err, GetParam().text);
  EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Scheduler, FatalEndings,
    ::testing::Values(Fatal{"HandOverWithNoTask", nullptr, "Bad object Instance"},
                      Fatal{"LastTaskKillsItself", lastKill, "Bad object Instance"},
                      Fatal{"BlockingWithNothingReady", blocker, "Fatal internal dataBase error"},
                      Fatal{"StackOverflow", overflow, "Task stack overflow in slot 1"}),
    [](const auto& info) { return info.param.name; });

// The last task's return is the program done, not a fault: its output is
// written out and the status is 0. Its Kill still ends as above. The child
// leaves through exit with the test's frames abandoned on the stack it
// forked from: LeakSanitizer, where there is one, stays quiet in it.
bool leavesThroughExit = false;
extern "C" int __lsan_is_turned_off() { return leavesThroughExit; }

TEST(Scheduler, LastTaskReturnEndsTheProgramWithStatusZero) {
  ChildResult r = runKernel([] {
    leavesThroughExit = true;
    InstTask(lastReturn, 1);
  });
  EXPECT_CHILD_PASSED(r);
  EXPECT_EQ(r.out, "unflushed");
}

// Handles that are no Thread of the kernel, passed in where a task's Thread
// belongs, end with the texts of the operations that meet them: the
// scheduler's own bookkeeping takes its direct path for live Threads only.
object releasedThread() {
  object t = poly::New(Thread, 1);
  poly::Kill(pMinusOne, t);  // Thread's own Kill never frees: the core's does
  return t;
}
object bareLink() { return poly::New(DLLink, nullptr, nullptr); }
object emptySema() { return poly::New(Sema4, 0); }

struct BadTask {
  const char* name;
  bool otherReady;  // an idler stands in the ready queue as well
  void (*use)();
  const char* text;
  friend void PrintTo(const BadTask& b, std::ostream* os) { *os << b.name; }
};

const BadTask* badTask = nullptr;
void badUser() {
  badTask->use();
  finish("went on");
}

class BadTaskHandles : public ::testing::TestWithParam<BadTask> {};

TEST_P(BadTaskHandles, EndWithTheOperationsText) {
  badTask = &GetParam();
  ChildResult r = runKernel([] {
    InstTask(badUser, 1);
    if (badTask->otherReady) InstTask(idler, 1);
  });
  EXPECT_TRUE(aborted(r)) << "exit " << r.exitCode << " signal " << r.signal << " " << r.out;
  EXPECT_EQ(r.err, GetParam().text);
}

constexpr const char* badInstance = "Bad object Instance";
constexpr const char* badAlias = "Bad Alias for polymorph function";

INSTANTIATE_TEST_SUITE_P(
    Scheduler, BadTaskHandles,
    ::testing::Values(
        BadTask{"PauseOnAReleasedThread", true, [] { poly::Pause(releasedThread()); }, badInstance},
        BadTask{"ScheduleAReleasedThread", true, [] { Schedule(releasedThread()); }, badInstance},
        BadTask{"ScheduleALink", true, [] { Schedule(bareLink()); }, badAlias},
        BadTask{"ScheduleALinkAlone", false, [] { Schedule(bareLink()); }, badAlias},
        BadTask{"WaitWithAReleasedThread", true, [] { poly::Wait(emptySema(), releasedThread()); },
                badInstance},
        BadTask{"WaitWithALink", true, [] { poly::Wait(emptySema(), bareLink()); }, badAlias}),
    [](const auto& info) { return info.param.name; });

TEST(Scheduler, ScheduleBeforeSetUpFailsTheInstanceCheck) {
  ChildResult r = runChild([] {
    installKernel();
    Schedule(nullptr);
  });
  EXPECT_TRUE(aborted(r));
  EXPECT_EQ(r.err, badInstance);
}

}  // namespace
