// Semaphores: counts without a switch in-process, blocking and waking in a child per scenario.
#include <gtest/gtest.h>

#include <string>

#include "tests/mtask/kernel.h"

namespace {

// Wait and Signal that find no reason to switch only count: no task runs.
TEST(Sema4Counts, WaitAndSignalWithoutASwitch) {
  installKernel();
  object task = poly::New(Thread, 1);
  struct Case {
    std::int16_t initVal;
    const char* ops;  // 'w' Wait, 's' Signal
    const char* counts;
  };
  for (Case c : {Case{3, "", "3"}, Case{1, "w", "10"}, Case{0, "sss", "0123"},
                 Case{2, "wws", "2101"}, Case{-5, "w", "-50"}, Case{-5, "s", "-5-4"}}) {
    object sem = poly::New(Sema4, c.initVal);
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

std::string seen;
object sem = nullptr;

void note(const std::string& s) { seen += s; }
std::string count() { return std::to_string(pVal(poly::Query(sem))); }

// Count 1: the first Wait goes on, the second blocks until the first
// task's Signal, after which the count is still 0.
void holder() {
  poly::Wait(sem, self(holder));
  note("H+" + count() + " ");
  poly::Pause(self(holder));
  note("H- ");
  poly::Signal(sem, self(holder));
  note("H back" + count());
  finish(seen);
}
void asker() {
  note("A? ");
  poly::Wait(sem, self(asker));
  note("A+" + count() + " ");
  poly::Pause(self(asker));
}

TEST(Sema4Tasks, SecondWaitBlocksUntilTheSignal) {
  ChildResult r = runKernel([] {
    sem = poly::New(Sema4, 1);
    InstTask(holder, 1);
    InstTask(asker, 1);
  });
  EXPECT_EQ(r.out, "H+0 A? H- A+0 H back0");
}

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
    note("S" + std::to_string(pVal(poly::Acc(sem))) + " ");
    poly::Signal(sem, self(signaller));
  }
  note("S" + count());
  finish(seen);
}

TEST(Sema4Tasks, WaitersWakeInWaitingOrder) {
  ChildResult r = runKernel([] {
    sem = poly::New(Sema4, 0);
    InstTask(waiter1, 1);
    InstTask(signaller, 2);
    InstTask(waiter2, 1);
  });
  EXPECT_EQ(r.out, "1w 2w S2 1+ S1 2+ S0");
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

TEST(Sema4Tasks, SignalAlwaysYieldsToTheWokenTask) {
  ChildResult r = runKernel([] {
    sem = poly::New(Sema4, 0);
    InstTask(worker, 3);
    InstTask(boss, 0);
  });
  EXPECT_EQ(r.out, "B w waits B signals w woken B back");
}

// A negative count: the first Wait leaves 0 without blocking, the second blocks.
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

TEST(Sema4Tasks, NegativeCountLetsOneWaitThrough) {
  ChildResult r = runKernel([] {
    sem = poly::New(Sema4, -5);
    InstTask(debtor, 0);
    InstTask(bystander, 1);
  });
  EXPECT_EQ(r.out, "-5 0 debtor blocked");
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
  poly::Kill(sem);
  note("K ready" + std::to_string(queued(1)) + (poly::Look(taskSys[1]) == first ? " 1st" : " ?"));
  note(std::to_string(pVal(poly::IsBlk(first)) + pVal(poly::IsBlk(self(resumer2)))) + " ");
  poly::Pause(self(killer));
}

TEST(Sema4Tasks, KillReadiesTheWaitersWithoutSwitching) {
  ChildResult r = runKernel([] {
    sem = poly::New(Sema4, 0);
    InstTask(resumer1, 1);
    InstTask(resumer2, 1);
    InstTask(killer, 2);
  });
  EXPECT_EQ(r.out, "1w 2w K ready2 1st0 1+ 2+ ");
}

}  // namespace
