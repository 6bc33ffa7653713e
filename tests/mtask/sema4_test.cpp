// Semaphores, a Sema4 and a Pipe's lock alike: counts without a switch in-process, blocking and
// waking in a child per scenario.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "mtask/pipeobj.h"
#include "tests/mtask/kernel.h"

namespace {

// A semaphore of each class with a given count: a Sema4 made with it, or a
// Pipe, whose lock starts free at 1, brought to it by Wait and Signal (no
// task: with a free unit or no waiter they neither block nor wake). Wait
// never takes a count below 0, so only a Sema4 made so has a negative one.
struct Kind {
  const char* name;
  object (*make)(std::int16_t count);
  bool negative;  // make takes a negative count
};
void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }

object sema4Of(std::int16_t count) { return poly::New(Sema4, count); }

object pipeOf(std::int16_t count) {
  object p = poly::New(Pipe, 16);
  if (count == 0) poly::Wait(p, nullptr);
  while (pVal(poly::Query(p)) < count) poly::Signal(p, nullptr);
  return p;
}

class Semaphores : public ::testing::TestWithParam<Kind> {
 protected:
  static void SetUpTestSuite() { installAll(); }
};

const Kind sema4{"Sema4", sema4Of, true};
const Kind pipe{"Pipe", pipeOf, false};

INSTANTIATE_TEST_SUITE_P(, Semaphores, ::testing::Values(sema4, pipe),
                         [](const ::testing::TestParamInfo<Kind>& k) { return k.param.name; });

// Wait and Signal that find no reason to switch only count: no task runs.
TEST_P(Semaphores, WaitAndSignalWithoutASwitchOnlyCount) {
  object task = poly::New(Thread, 1);
  struct Case {
    std::int16_t initVal;
    const char* ops;  // 'w' Wait, 's' Signal
    const char* counts;
  };
  for (Case c : {Case{3, "", "3"}, Case{1, "w", "10"}, Case{0, "sss", "0123"},
                 Case{2, "wws", "2101"}, Case{-5, "w", "-50"}, Case{-5, "s", "-5-4"}}) {
    if (c.initVal < 0 && !GetParam().negative) continue;  // a count this class never has
    object sem = GetParam().make(c.initVal);
    std::string counts = std::to_string(pVal(poly::Query(sem)));
    for (const char* op = c.ops; *op; ++op) {
      object got = *op == 'w' ? poly::Wait(sem, task) : poly::Signal(sem, task);
      EXPECT_EQ(got, task);
      counts += std::to_string(pVal(poly::Query(sem)));
    }
    EXPECT_EQ(counts, c.counts) << c.initVal << " " << c.ops;
    EXPECT_EQ(pVal(poly::Acc(sem)), 0) << "nobody waits";
    EXPECT_EQ(poly::Kill(sem), sem);
    EXPECT_FALSE(pIsInstance(sem));
  }
  poly::Kill(pMinusOne, task);
}

// The waiting list is the semaphore's list part: the list operations act on it.
TEST_P(Semaphores, ListOperationsActOnTheWaitingList) {
  object sem = GetParam().make(0);
  object t1 = poly::New(Thread, 1), t2 = poly::New(Thread, 2);
  poly::Add(sem, t1);
  poly::Add(sem, t2);
  EXPECT_EQ(pVal(poly::Acc(sem)), 2);
  EXPECT_EQ(poly::Look(sem), t1);
  EXPECT_EQ(poly::Next(sem), t2);
  EXPECT_EQ(poly::Rmv(sem), t1);
  EXPECT_EQ(poly::Rmv(sem), t2);
  EXPECT_EQ(poly::Rmv(sem), nullptr);
  EXPECT_EQ(pVal(poly::Query(sem)), 0) << "the count is not the list's";
  poly::Kill(sem);
  for (object t : {t1, t2}) poly::Kill(pMinusOne, t);
}

// The scenarios: each runs in a child over a semaphore `sem` of the class
// under test with the scenario's count; the tasks note what they observe in
// `seen`, and the one that sees the end writes it out. The table is last.
std::string seen;
object sem = nullptr;
bool killed = false;  // sem is gone: nobody may ask it any more

void note(const std::string& s) { seen += s; }
std::string count() { return killed ? "" : std::to_string(pVal(poly::Query(sem))); }
std::string waiting() { return std::to_string(pVal(poly::Acc(sem))); }

// Count 1: the first Wait goes on, the second blocks until the first task
// hands its unit over, after which the count is still 0; or until the first
// task kills the semaphore, which readies the waiter without a switch.
void asker() {
  note("A? ");
  poly::Wait(sem, self(asker));
  note("A+" + count() + " ");
  for (;;) poly::Pause(self(asker));
}
void holder(TRtnType me, bool kill) {
  poly::Wait(sem, self(me));
  note("H+" + count() + " ");
  poly::Pause(self(me));  // the asker blocks
  note("H- waiting " + waiting() + " ");
  if (kill) {
    killed = true;
    poly::Kill(sem);
  } else {
    poly::Signal(sem, self(me));  // hands the unit over and yields
  }
  note("H back" + count() + " ");
  poly::Pause(self(me));
  finish(seen);
}
void holderSignals() { holder(holderSignals, false); }
void holderKills() { holder(holderKills, true); }

// Waiters are woken in the order they began to wait; the signaller yields
// each time it wakes one.
void waiter(const char* name, TRtnType me) {
  note(std::string(name) + "w ");
  poly::Wait(sem, self(me));
  note(std::string(name) + "+ ");
  poly::Kill(self(me));
}
void waiter1() { waiter("1", waiter1); }
void waiter2() { waiter("2", waiter2); }
void signaller() {
  for (int i = 0; i < 2; ++i) {
    note("S" + waiting() + " ");
    poly::Signal(sem, self(signaller));
  }
  note("S" + count());
  finish(seen);
}

// A Signal that finds nobody waiting only counts: the caller keeps the
// processor although a task of its priority is ready.
void counter() {
  for (int i = 0; i < 3; ++i) {
    poly::Signal(sem, self(counter));
    note(count() + " ");
  }
  poly::Pause(self(counter));
}
void other() {
  note("O");
  finish(seen);
}

// A more urgent signaller lets the less urgent task it wakes run first.
void boss() {
  note("B ");
  poly::Pause(self(boss));
  note("B signals ");
  poly::Signal(sem, self(boss));
  note("B back");
  finish(seen);
}
void worker() {
  note("w waits ");
  poly::Wait(sem, self(worker));
  note("w woken ");
  poly::Pause(self(worker));
  note("w again");
}

// A negative count (a Sema4's only): the first Wait leaves 0 without
// blocking, the second blocks.
void debtor() {
  note(count() + " ");
  poly::Wait(sem, self(debtor));
  note(count() + " ");
  poly::Wait(sem, self(debtor));
  note("not blocked");
}
void bystander() {
  note(pVal(poly::IsBlk(self(debtor))) ? "debtor blocked" : "debtor free");
  finish(seen);
}

// Kill readies every waiter in waiting order without a switch; each returns
// from its Wait.
void resumer(const char* name, TRtnType me) {
  note(std::string(name) + "w ");
  object got = poly::Wait(sem, self(me));
  note(std::string(name) + (got == self(me) ? "+ " : "? "));
  poly::Pause(self(me));
  finish(seen);
}
void resumer1() { resumer("1", resumer1); }
void resumer2() { resumer("2", resumer2); }
void killer() {
  object first = self(resumer1);
  note("K waiting " + waiting() + " ");
  poly::Kill(sem);
  note("ready" + std::to_string(queued(1)) + (poly::Look(taskSys[1]) == first ? " 1st" : " ?"));
  note(std::to_string(pVal(poly::IsBlk(first)) + pVal(poly::IsBlk(self(resumer2)))) + " ");
  poly::Pause(self(killer));
}

struct Scenario {
  const char* name;
  std::int16_t count;
  std::vector<std::pair<TRtnType, std::int16_t>> tasks;  // installed in order, with priorities
  const char* seen;
};

const Scenario scenarios[] = {
    {"SecondWaitBlocksUntilTheSignal",
     1,
     {{holderSignals, 1}, {asker, 1}},
     "H+0 A? H- waiting 1 A+0 H back0 "},
    {"KillReadiesTheBlockedWaiterWithoutASwitch",
     1,
     {{holderKills, 1}, {asker, 1}},
     "H+0 A? H- waiting 1 H back A+ "},
    {"WaitersWakeInWaitingOrder",
     0,
     {{waiter1, 1}, {signaller, 2}, {waiter2, 1}},
     "1w 2w S2 1+ S1 2+ S0"},
    {"SignalWithNobodyWaitingOnlyCounts", 0, {{counter, 1}, {other, 1}}, "1 2 3 O"},
    {"SignalAlwaysYieldsToTheWokenTask",
     0,
     {{worker, 3}, {boss, 0}},
     "B w waits B signals w woken B back"},
    {"NegativeCountLetsOneWaitThrough", -5, {{debtor, 0}, {bystander, 1}}, "-5 0 debtor blocked"},
    {"KillReadiesTheWaitersWithoutSwitching",
     0,
     {{resumer1, 1}, {resumer2, 1}, {killer, 2}},
     "1w 2w K waiting 2 ready2 1st0 1+ 2+ "},
};

// Every scenario over every class that can have its count.
struct Trial {
  Kind kind;
  const Scenario* scenario;
};

std::vector<Trial> trials() {
  std::vector<Trial> all;
  for (const Scenario& sc : scenarios)
    for (const Kind& k : {sema4, pipe})
      if (sc.count >= 0 || k.negative) all.push_back({k, &sc});
  return all;
}

void PrintTo(const Trial& r, std::ostream* os) {
  *os << r.scenario->name << " over " << r.kind.name;
}

class Scenarios : public ::testing::TestWithParam<Trial> {};

INSTANTIATE_TEST_SUITE_P(, Scenarios, ::testing::ValuesIn(trials()),
                         [](const ::testing::TestParamInfo<Trial>& r) {
                           return std::string(r.param.scenario->name) + "_" + r.param.kind.name;
                         });

TEST_P(Scenarios, SeenAsNoted) {
  const Trial& trial = GetParam();
  ChildResult r = runKernel(
      [&trial] {
        sem = trial.kind.make(trial.scenario->count);
        for (auto [task, priority] : trial.scenario->tasks) InstTask(task, priority);
      },
      installAll);
  EXPECT_EQ(r.out, trial.scenario->seen);
  EXPECT_EQ(r.err, "");
}

}  // namespace
