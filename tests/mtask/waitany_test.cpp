// WaitAny: the first semaphore to give a unit wins, fairly against plain waiters, with time-outs,
// Kills and refusals. Each scenario runs in a child, and checks the lists after it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "classes/dllist.h"
#include "classes/dynobj.h"
#include "classes/lintobj.h"
#include "mtask/pipeobj.h"
#include "mtask/queueobj.h"
#include "mtask/queueobj_internal.h"
#include "mtask/sleep.h"
#include "mtask/waitany.h"
#include "tests/mtask/kernel.h"
#include "tests/support/invariants.h"

namespace {

std::string seen;  // what the tasks of a scenario observed, in order
void note(const std::string& s) { seen += s; }

object sems[4] = {};  // the semaphores a scenario waits on

std::string counts() {
  std::string s;
  for (object o : sems)
    s += std::to_string(pVal(poly::Query(o))) + "/" + std::to_string(pVal(poly::Acc(o))) + " ";
  return s;  // each: count/waiters
}

// The invariants of every Thread and list, with the Sema4 parts of all four
// semaphores as waiting lists (an heir's own Acc may be another part's).
std::string listsOk(std::initializer_list<object> threads) {
  auto part = [](object o) { return getAinst(Sema4, o); };
  std::string why =
      checkThreads(threads, {part(sems[0]), part(sems[1]), part(sems[2]), part(sems[3])});
  return why.empty() ? "ok" : why;
}

void makeSems(std::initializer_list<std::int16_t> initial) {
  int k = 0;
  for (std::int16_t c : initial) sems[k++] = poly::New(Sema4, c);
}

// -- First come wins --------------------------------------------------------

void anyWaiter() {
  object me = self(anyWaiter);
  note("got " + std::to_string(WaitAny(me, sems, 4, -1)) + ", ");
  for (;;) Sleep(me, 10000);
}
template <int Index>
void giverOf() {
  object me = self(giverOf<Index>);
  note(listsOk({me, self(anyWaiter)}) + " " + counts() + ", ");  // the waiter stands in all four
  poly::Signal(sems[Index], me);                                 // wakes it and yields
  note(listsOk({me, self(anyWaiter)}) + " " + counts() + ", ");
  for (int k = 0; k < 4; ++k) poly::Signal(sems[k], me);  // nobody waits: each counts
  note(counts());
  finish(seen);
}

TEST(WaitAny, TheFirstSignalWinsAndTheWaiterLeavesEveryOtherList) {
  ChildResult r = runKernel(
      [] {
        makeSems({0, 0, 0, 0});
        InstTask(anyWaiter, 1);
        InstTask(giverOf<2>, 1);
      },
      installAll);
  EXPECT_CHILD_PASSED(r);
  EXPECT_EQ(r.out, "ok 0/1 0/1 0/1 0/1 , got 2, ok 0/0 0/0 0/0 0/0 , 1/0 1/0 1/0 1/0 ");
}

// The same in slots past the default eight (MTaskSlots): the waiter's
// record and stand-ins are its slot's.
void idleForGood() {
  for (;;) Sleep(CurTask(), 10000);
}

TEST(WaitAny, WorksInSlotsPastTheDefaultEight) {
  ChildResult r = runKernel(
      [] {
        makeSems({0, 0, 0, 0});
        for (int k = 0; k < 20; ++k)
          CHILD_CHECK(InstTaskArg(
                          +[](object) { idleForGood(); }, pNum(k), 1) == 1);
        InstTask(anyWaiter, 1);
        InstTask(giverOf<2>, 1);
        CHILD_CHECK(pVal(poly::GetEl(self(anyWaiter))) > 8);
      },
      [] {
        installAll();
        MTaskSlots(32);
      });
  EXPECT_CHILD_PASSED(r);
  EXPECT_EQ(r.out, "ok 0/1 0/1 0/1 0/1 , got 2, ok 0/0 0/0 0/0 0/0 , 1/0 1/0 1/0 1/0 ");
}

// -- Without waiting --------------------------------------------------------

// A free unit is taken at once from the lowest index that has one, and only
// there; none free with ms 0 answers -1 at once, with nothing taken.
TEST(WaitAny, AFreeUnitIsTakenAtOnceFromTheLowestIndex) {
  ChildResult r = runChild([] {
    installAll();
    MTaskIni();
    InstTask(anyWaiter, 1);
    object me = GetTask(anyWaiter);
    struct Case {
      std::int16_t c0, c1, c2, c3;
      int n;
    };
    for (Case c : {Case{0, 1, 0, 1, 4}, Case{2, 1, 0, 0, 4}, Case{0, 0, 0, 3, 4},
                   Case{0, 0, 0, 3, 3}, Case{0, 0, 0, 0, 4}}) {
      makeSems({c.c0, c.c1, c.c2, c.c3});
      int got = WaitAny(me, sems, c.n, 0);
      std::printf("%d: %s| ", got, counts().c_str());
    }
  });
  EXPECT_CHILD_PASSED(r);
  EXPECT_EQ(r.out,
            "1: 0/0 0/0 0/0 1/0 | 0: 1/0 1/0 0/0 0/0 | 3: 0/0 0/0 0/0 2/0 | "
            "-1: 0/0 0/0 0/0 3/0 | -1: 0/0 0/0 0/0 0/0 | ");
}

// -- Fairness against plain waiters -----------------------------------------

// A plain waiter and a WaitAny waiter on sems[0], in the order `plainFirst`
// says; two Signals on sems[0] serve them in the order they came, and the
// WaitAny waiter, once served, stands in sems[1] no longer.
bool plainFirst = true;
void plainWaiter() {
  object me = self(plainWaiter);
  if (!plainFirst) poly::Pause(me);  // let the WaitAny waiter stand first
  poly::Wait(sems[0], me);
  note("plain, ");
  for (;;) Sleep(me, 10000);
}
void pairWaiter() {
  object me = self(pairWaiter);
  if (plainFirst) poly::Pause(me);
  note("any " + std::to_string(WaitAny(me, sems, 2, -1)) + ", ");
  for (;;) Sleep(me, 10000);
}
void fairGiver() {
  object me = self(fairGiver);
  poly::Pause(me);
  poly::Pause(me);
  std::initializer_list<object> all = {me, self(plainWaiter), self(pairWaiter)};
  note(listsOk(all) + " " + counts() + ", ");
  poly::Signal(sems[0], me);
  note(listsOk(all) + " " + counts() + ", ");
  poly::Signal(sems[0], me);
  poly::Signal(sems[1], me);  // nobody waits there any more: counts
  note(listsOk(all) + " " + counts());
  finish(seen);
}

TEST(WaitAny, SignalServesPlainAndWaitAnyWaitersInTheOrderTheyCame) {
  for (bool first : {true, false}) {
    ChildResult r = runKernel(
        [first] {
          plainFirst = first;
          makeSems({0, 0, 0, 0});
          InstTask(plainWaiter, 1);
          InstTask(pairWaiter, 1);
          InstTask(fairGiver, 1);
        },
        installAll);
    EXPECT_CHILD_PASSED(r);
    EXPECT_EQ(r.out, std::string("ok 0/2 0/1 0/0 0/0 , ") +
                         (first ? "plain, ok 0/1 0/1 0/0 0/0 , any 0, "
                                : "any 0, ok 0/1 0/0 0/0 0/0 , plain, ") +
                         "ok 0/0 1/0 0/0 0/0 ")
        << (first ? "plain first" : "WaitAny first");
  }
}

// Two WaitAny waiters on the same two semaphores: each Signal serves the
// first still waiting, whichever semaphore it comes on.
template <char Name>
void twinWaiter() {
  object me = self(twinWaiter<Name>);
  note(std::string(1, Name) + " " + std::to_string(WaitAny(me, sems, 2, -1)) + ", ");
  for (;;) Sleep(me, 10000);
}
void twinGiver() {
  object me = self(twinGiver);
  std::initializer_list<object> all = {me, self(twinWaiter<'a'>), self(twinWaiter<'b'>)};
  note(listsOk(all) + " " + counts() + ", ");
  poly::Signal(sems[1], me);
  note(listsOk(all) + " " + counts() + ", ");
  poly::Signal(sems[0], me);
  note(listsOk(all) + " " + counts());
  finish(seen);
}

TEST(WaitAny, TwoWaitAnyWaitersAreServedInTheOrderTheyCame) {
  ChildResult r = runKernel(
      [] {
        makeSems({0, 0, 0, 0});
        InstTask(twinWaiter<'a'>, 1);
        InstTask(twinWaiter<'b'>, 1);
        InstTask(twinGiver, 1);
      },
      installAll);
  EXPECT_CHILD_PASSED(r);
  EXPECT_EQ(r.out, "ok 0/2 0/2 0/0 0/0 , a 1, ok 0/1 0/1 0/0 0/0 , b 0, ok 0/0 0/0 0/0 0/0 ");
}

// One semaphore named twice: the first of its two places is served, and the
// second leaves with it; its Kill, the same, takes both out.
object twice[2] = {};
void twiceWaiter() {
  object me = self(twiceWaiter);
  note("twice " + std::to_string(WaitAny(me, twice, 2, -1)) + ", ");
  note("again " + std::to_string(WaitAny(me, twice, 2, -1)) + ", ");
  for (;;) Sleep(me, 10000);
}
void twiceGiver() {
  object me = self(twiceGiver);
  note(std::to_string(pVal(poly::Acc(sems[0]))) + ", ");
  poly::Signal(sems[0], me);
  note(std::to_string(pVal(poly::Acc(sems[0]))) + " " + listsOk({me, self(twiceWaiter)}) + ", ");
  poly::Kill(sems[0]);
  poly::Pause(me);
  sems[0] = poly::New(Sema4, 0);
  note(listsOk({me, self(twiceWaiter)}));
  finish(seen);
}

TEST(WaitAny, ASemaphoreNamedTwiceIsTakenOnce) {
  ChildResult r = runKernel(
      [] {
        makeSems({0, 0, 0, 0});
        twice[0] = twice[1] = sems[0];
        InstTask(twiceWaiter, 1);
        InstTask(twiceGiver, 1);
      },
      installAll);
  EXPECT_CHILD_PASSED(r);
  EXPECT_EQ(r.out, "2, twice 0, 2 ok, again -1, ok");
}

// -- Time-out ---------------------------------------------------------------

// The time runs out: -1, no stand-in left anywhere, and a plain waiter that
// stood behind it is served by the next Signal as if it had never waited.
void timedAny() {
  object me = self(timedAny);
  note("timed " + std::to_string(WaitAny(me, sems, 4, 20)) + ", ");
  for (;;) Sleep(me, 10000);
}
void behindWaiter() {
  object me = self(behindWaiter);
  poly::Wait(sems[3], me);
  note("behind served, ");
  for (;;) Sleep(me, 10000);
}
void timeInspector() {
  object me = self(timeInspector);
  std::initializer_list<object> all = {me, self(timedAny), self(behindWaiter)};
  note(listsOk(all) + " " + counts() + (Sleeping(self(timedAny)) ? " sleeps" : "") + ", ");
  Sleep(me, 60);
  note(listsOk(all) + " " + counts() + ", ");
  for (int k = 0; k < 4; ++k) poly::Signal(sems[k], me);
  note(listsOk(all) + " " + counts());
  finish(seen);
}

TEST(WaitAny, ATimeOutAnswersMinusOneAndLeavesNoStandIn) {
  ChildResult r = runKernel(
      [] {
        makeSems({0, 0, 0, 0});
        InstTask(timedAny, 1);
        InstTask(behindWaiter, 1);
        InstTask(timeInspector, 1);
      },
      installAll);
  EXPECT_CHILD_PASSED(r);
  EXPECT_EQ(r.out,
            "ok 0/1 0/1 0/1 0/2 , timed -1, ok 0/0 0/0 0/0 0/1 , behind served, "
            "ok 1/0 1/0 1/0 0/0 ");
}

// A Signal before the deadline serves it, and the deadline is gone: it
// does not wake the task a second time later, in its next plain wait.
void timedTaker() {
  object me = self(timedTaker);
  note("taken " + std::to_string(WaitAny(me, sems, 2, 100)) + ", ");
  poly::Wait(sems[2], me);  // for good: only a stale deadline would wake it
  note("woken by a stale deadline, ");
}
void earlyGiver() {
  object me = self(earlyGiver);
  poly::Signal(sems[1], me);
  Sleep(me, 150);
  note(listsOk({me, self(timedTaker)}) + " " + counts());
  finish(seen);
}

TEST(WaitAny, ASignalBeforeTheDeadlineDropsIt) {
  ChildResult r = runKernel(
      [] {
        makeSems({0, 0, 0, 0});
        InstTask(timedTaker, 1);
        InstTask(earlyGiver, 1);
      },
      installAll);
  EXPECT_CHILD_PASSED(r);
  EXPECT_EQ(r.out, "taken 1, ok 0/0 0/0 0/1 0/0 ");
}

// -- Kill and Pipes ---------------------------------------------------------

// Killing one semaphore a WaitAny waits on ends the wait with -1, nothing
// taken, and its stand-ins leave the others (a Pipe's lock among them).
void killedAny() {
  object me = self(killedAny);
  note("killed " + std::to_string(WaitAny(me, sems, 3, -1)) + ", ");
  for (;;) Sleep(me, 10000);
}
void killer() {
  object me = self(killer);
  note(std::to_string(pVal(poly::Acc(sems[0]))) + std::to_string(pVal(poly::Acc(sems[2]))) + ", ");
  poly::Kill(sems[1]);
  poly::Pause(me);
  note(std::to_string(pVal(poly::Acc(sems[0]))) + std::to_string(pVal(poly::Acc(sems[2]))) + ", ");
  sems[1] = poly::New(Sema4, 0);
  note(listsOk({me, self(killedAny)}));
  finish(seen);
}

TEST(WaitAny, KillOfOneSemaphoreEndsTheWaitWithNothingTaken) {
  ChildResult r = runKernel(
      [] {
        sems[0] = poly::New(Sema4, 0);
        sems[1] = poly::New(Sema4, 0);
        sems[2] = poly::New(Pipe, 8);
        poly::Wait(sems[2], nullptr);  // the pipe's lock taken
        sems[3] = poly::New(Sema4, 0);
        InstTask(killedAny, 1);
        InstTask(killer, 1);
      },
      installAll);
  EXPECT_CHILD_PASSED(r);
  EXPECT_EQ(r.out, "11, killed -1, 00, ok");
}

// A Pipe's lock given back serves a WaitAny as its Wait would.
void pipeAny() {
  object me = self(pipeAny);
  note("pipe " + std::to_string(WaitAny(me, sems, 3, -1)) + " lock " +
       std::to_string(pVal(poly::Query(sems[2]))) + ", ");
  for (;;) Sleep(me, 10000);
}
void pipeHolder() {
  object me = self(pipeHolder);
  poly::Signal(sems[2], me);
  note(listsOk({me, self(pipeAny)}));
  finish(seen);
}

TEST(WaitAny, APipesLockServesAsItsWaitWould) {
  ChildResult r = runKernel(
      [] {
        makeSems({0, 0, 0, 0});
        sems[2] = poly::New(Pipe, 8);
        poly::Wait(sems[2], nullptr);
        InstTask(pipeAny, 1);
        InstTask(pipeHolder, 1);
      },
      installAll);
  EXPECT_CHILD_PASSED(r);
  EXPECT_EQ(r.out, "pipe 2 lock 0, ok");
}

// -- Queues ------------------------------------------------------------------

// For a Queue, WaitAny receives the item for the task; its next QueueReceive
// on that queue answers it at once, before the ring's own items.
object q = nullptr;    // the queue of a scenario
object qList[4] = {};  // the list its WaitAny waits on

std::int32_t qItem(object task) {  // the task's next item of q, or -99 for none
  std::int32_t x = -99;
  QueueReceive(q, task, &x, 0);
  return x;
}
void qSend(object task, std::int32_t x) { CHILD_CHECK(QueueSend(q, task, &x, 0) == 1); }

// checkQueue and checkThreads with q's rooms and the semaphores' lists.
std::string qOk(std::initializer_list<object> threads) {
  std::string why = checkQueue(q);
  if (why.empty())
    why = checkThreads(threads, {queueReceivers(q), queueSenders(q), getAinst(Sema4, sems[0]),
                                 getAinst(Sema4, sems[1])});
  return why.empty() ? "ok" : why;
}
std::string qState() {  // items in the ring / tasks waiting / items held for tasks
  return std::to_string(pVal(poly::GetSz(q))) + "/" + std::to_string(pVal(poly::Acc(q))) + "/" +
         std::to_string(queueHeldCount(q));
}

void makeQueueScene() {
  makeSems({0, 0, 0, 0});
  q = poly::New(Queue, 4, sizeof(std::int32_t));
  qList[0] = sems[0];
  qList[1] = q;
  qList[2] = sems[1];
}

// An item in the ring is taken at once, lowest index first: a free unit
// below the queue wins over it, the queue wins over one above it.
void atOnceTaker() {
  object me = self(atOnceTaker);
  qSend(me, 7);
  qSend(me, 8);
  poly::Signal(sems[1], me);  // a free unit above the queue
  // Each call on a line of its own: the operands of + are not evaluated in order.
  int got = WaitAny(me, qList, 3, 0);
  note(std::to_string(got) + " " + qState() + " " + qOk({me}) + ", ");
  got = WaitAny(me, qList, 3, 0);  // the item held already: its index, nothing more taken
  note(std::to_string(got) + " again " + qState() + ", ");
  std::int32_t item = qItem(me);
  note(std::to_string(item) + " " + qState() + ", ");
  poly::Signal(sems[0], me);  // a free unit below the queue
  got = WaitAny(me, qList, 3, 0);
  note(std::to_string(got) + " " + qState() + ", ");
  item = qItem(me);
  note(std::to_string(item) + " ");
  item = qItem(me);
  note(std::to_string(item) + " " + qOk({me}));
  finish(seen);
}

TEST(WaitAnyQueue, AnItemInTheRingIsTakenAtOnceFromTheLowestIndex) {
  ChildResult r = runKernel(
      [] {
        makeQueueScene();
        InstTask(atOnceTaker, 1);
      },
      installAll);
  EXPECT_CHILD_PASSED(r);
  EXPECT_EQ(r.out, "1 1/0/1 ok, 1 again 1/0/1, 7 1/0/0, 0 1/0/0, 8 -99 ok");
}

// A send finds the WaitAny waiter first among the receivers: the item is
// held for it, its stand-in in sems[0] leaves, and its next QueueReceive gets
// exactly that item, before one sent to the ring meanwhile.
void qAnyWaiter() {
  object me = self(qAnyWaiter);
  note("any " + std::to_string(WaitAny(me, qList, 2, -1)) + ", ");
  poly::Pause(me);  // the sender puts a second item in the ring meanwhile
  for (int k = 0; k < 3; ++k) note(std::to_string(qItem(me)) + (k < 2 ? " " : ", "));
  for (;;) Sleep(me, 10000);
}
void qSender() {
  object me = self(qSender);
  std::initializer_list<object> all = {me, self(qAnyWaiter)};
  note(qOk(all) + " " + qState() + " " + counts() + ", ");
  qSend(me, 42);  // serves the waiter and yields
  qSend(me, 43);  // nobody waits: the ring
  note(qOk(all) + " " + qState() + " " + counts() + ", ");
  poly::Pause(me);
  note(qOk(all) + " " + qState());
  finish(seen);
}

TEST(WaitAnyQueue, ASendWakesTheWaiterAndItsNextReceiveGetsThatItem) {
  ChildResult r = runKernel(
      [] {
        makeQueueScene();
        InstTask(qAnyWaiter, 1);
        InstTask(qSender, 1);
      },
      installAll);
  EXPECT_CHILD_PASSED(r);
  EXPECT_EQ(r.out,
            "ok 0/1/0 0/1 0/0 0/0 0/0 , any 1, ok 1/0/1 0/0 0/0 0/0 0/0 , 42 43 -99, ok 0/0/0");
}

// A plain QueueReceive waiter and a WaitAny waiter on q, in either order:
// two sends serve them in the order they came, each its own item.
bool qPlainFirst = true;
void qPlain() {
  object me = self(qPlain);
  if (!qPlainFirst) poly::Pause(me);
  std::int32_t x = 0;
  QueueReceive(q, me, &x, -1);
  note("plain " + std::to_string(x) + ", ");
  for (;;) Sleep(me, 10000);
}
void qAny() {
  object me = self(qAny);
  if (qPlainFirst) poly::Pause(me);
  int got = WaitAny(me, qList, 2, -1);
  std::int32_t item = qItem(me);
  note("any " + std::to_string(got) + " " + std::to_string(item) + ", ");
  for (;;) Sleep(me, 10000);
}
void qFairSender() {
  object me = self(qFairSender);
  poly::Pause(me);
  poly::Pause(me);
  std::initializer_list<object> all = {me, self(qPlain), self(qAny)};
  note(qOk(all) + " " + qState() + ", ");
  qSend(me, 1);
  qSend(me, 2);
  note(qOk(all) + " " + qState() + " " + counts());
  finish(seen);
}

TEST(WaitAnyQueue, SendsServePlainAndWaitAnyReceiversInTheOrderTheyCame) {
  for (bool first : {true, false}) {
    ChildResult r = runKernel(
        [first] {
          qPlainFirst = first;
          makeQueueScene();
          InstTask(qPlain, 1);
          InstTask(qAny, 1);
          InstTask(qFairSender, 1);
        },
        installAll);
    EXPECT_CHILD_PASSED(r);
    EXPECT_EQ(r.out, std::string("ok 0/2/0, ") +
                         (first ? "plain 1, any 1 2, " : "any 1 1, plain 2, ") +
                         "ok 0/0/0 0/0 0/0 0/0 0/0 ")
        << (first ? "plain first" : "WaitAny first");
  }
}

// A list of a Sema4 and a Queue: the Signal wins, the stand-in in the queue
// leaves, and the next send goes to the ring, held for nobody.
void mixedWaiter() {
  object me = self(mixedWaiter);
  note("any " + std::to_string(WaitAny(me, qList, 2, -1)) + ", ");
  for (;;) Sleep(me, 10000);
}
void mixedGiver() {
  object me = self(mixedGiver);
  std::initializer_list<object> all = {me, self(mixedWaiter)};
  note(qOk(all) + " " + qState() + ", ");
  poly::Signal(sems[0], me);
  qSend(me, 9);
  note(qOk(all) + " " + qState() + " " + counts());
  finish(seen);
}

TEST(WaitAnyQueue, ASignalOnTheSemaphoreBesideAQueueTakesNoItem) {
  ChildResult r = runKernel(
      [] {
        makeQueueScene();
        InstTask(mixedWaiter, 1);
        InstTask(mixedGiver, 1);
      },
      installAll);
  EXPECT_CHILD_PASSED(r);
  EXPECT_EQ(r.out, "ok 0/1/0, any 0, ok 1/0/0 0/0 0/0 0/0 0/0 ");
}

// The time runs out: -1, no stand-in in the receivers room and no item held;
// a later send goes to the ring, and a plain receiver behind it is served.
void qTimed() {
  object me = self(qTimed);
  note("timed " + std::to_string(WaitAny(me, qList + 1, 1, 20)) + ", ");
  for (;;) Sleep(me, 10000);
}
void qBehind() {
  object me = self(qBehind);
  std::int32_t x = 0;
  QueueReceive(q, me, &x, -1);
  note("behind " + std::to_string(x) + ", ");
  for (;;) Sleep(me, 10000);
}
void qTimeInspector() {
  object me = self(qTimeInspector);
  std::initializer_list<object> all = {me, self(qTimed), self(qBehind)};
  note(qOk(all) + " " + qState() + ", ");
  Sleep(me, 60);
  note(qOk(all) + " " + qState() + ", ");
  qSend(me, 5);
  qSend(me, 6);
  note(qOk(all) + " " + qState());
  finish(seen);
}

TEST(WaitAnyQueue, ATimeOutLeavesNoStandInAndNoHeldItem) {
  ChildResult r = runKernel(
      [] {
        makeQueueScene();
        InstTask(qTimed, 1);
        InstTask(qBehind, 1);
        InstTask(qTimeInspector, 1);
      },
      installAll);
  EXPECT_CHILD_PASSED(r);
  EXPECT_EQ(r.out, "ok 0/2/0, timed -1, ok 0/1/0, behind 5, ok 1/0/0");
}

// Kill of the queue while the task waits on it and a Sema4: -1, nothing
// taken, its stand-in in the semaphore gone too.
void qKilled() {
  object me = self(qKilled);
  note("killed " + std::to_string(WaitAny(me, qList, 2, -1)) + ", ");
  for (;;) Sleep(me, 10000);
}
void qKiller() {
  object me = self(qKiller);
  note(std::to_string(pVal(poly::Acc(sems[0]))) + "/" + std::to_string(pVal(poly::Acc(q))) + ", ");
  poly::Kill(q);
  poly::Pause(me);
  q = poly::New(Queue, 4, sizeof(std::int32_t));
  note(std::to_string(pVal(poly::Acc(sems[0]))) + " " + qOk({me, self(qKilled)}));
  finish(seen);
}

TEST(WaitAnyQueue, KillOfTheQueueWhileWaitingEndsTheWaitWithNothingTaken) {
  ChildResult r = runKernel(
      [] {
        makeQueueScene();
        InstTask(qKilled, 1);
        InstTask(qKiller, 1);
      },
      installAll);
  EXPECT_CHILD_PASSED(r);
  EXPECT_EQ(r.out, "1/1, killed -1, 0 ok");
}

// A full queue with a sender waiting: WaitAny takes the first item and the
// sender's item takes the place made, as QueueReceive's would; an heir of
// Queue serves as its Queue part. Items larger than a word are held whole.
struct Big {
  char text[24];
};
void bigSender() {
  object me = self(bigSender);
  Big b{"second"};
  QueueSend(q, me, &b, -1);  // the ring is full: waits
  for (;;) Sleep(me, 10000);
}
void bigTaker() {
  object me = self(bigTaker);
  Big b{"first"};
  QueueSend(q, me, &b, 0);
  poly::Pause(me);  // the ring is full: the sender waits
  note(std::to_string(WaitAny(me, qList + 1, 1, -1)) + " ");
  Big got{};
  QueueReceive(q, me, &got, 0);
  long inRing = pVal(poly::GetSz(q));
  note(std::string(got.text) + " " + std::to_string(inRing) + " ");
  QueueReceive(q, me, &got, 0);
  note(std::string(got.text) + " " + qOk({me, self(bigSender)}));
  finish(seen);
}

TEST(WaitAnyQueue, AFullQueuesWaitingSenderIsLetInAndLargeItemsAreHeldWhole) {
  ChildResult r = runKernel(
      [] {
        makeSems({0, 0, 0, 0});
        q = poly::New(Queue, 1, sizeof(Big));
        qList[1] = q;
        InstTask(bigTaker, 1);
        InstTask(bigSender, 1);
      },
      installAll);
  EXPECT_CHILD_PASSED(r);
  EXPECT_EQ(r.out, "0 first 1 second ok");
}

// -- Heirs of Sema4 ----------------------------------------------------------

// Classes of a program's own built on a Sema4, with one, two and three
// parents; their own variables are all ones, so that a WaitAny that took
// them for the Sema4's count would take a unit that is not there.
pClass<std::int16_t> heirOf[3];
struct HeirVars {
  unsigned char ones[16];
};
object newHeir(object instance, std::int16_t count) {
  object cls = instance;
  pNewScope scope(cls);
  std::memset(makeInst(cls, &instance), 0xFF, pClassRec(cls)->ivSize);
  for (int i = 0; i < pClassRec(cls)->numPar; ++i) {
    object parent = pParents(cls)[i];
    object part = parent == Sema4.h  ? poly::New(Sema4, count)
                  : parent == LInt.h ? poly::New(LInt, 7)
                                     : poly::New(Dyn, 8);
    if (!part) return unmakeInst(instance);
  }
  return instance;
}
void installHeirs() {
  installKernel();  // as the kernel's own heir tests do
  pInstallClass(heirOf[0], "Sema4Heir1", 0, sizeof(HeirVars), {Sema4}, newHeir, [] {});
  pInstallClass(heirOf[1], "Sema4Heir2", 0, sizeof(HeirVars), {LInt, Sema4}, newHeir, [] {});
  pInstallClass(heirOf[2], "Sema4Heir3", 0, sizeof(HeirVars), {LInt, Dyn, Sema4}, newHeir, [] {});
}

int shape = 0;  // the heir of the scenario: heirOf[shape]
void heirWaiter() {
  object me = self(heirWaiter);
  note("free " + std::to_string(WaitAny(me, sems, 2, 0)) + ", ");  // the heir's count is 0
  note("got " + std::to_string(WaitAny(me, sems, 2, -1)) + ", ");
  note("killed " + std::to_string(WaitAny(me, sems, 2, -1)) + ", ");
  for (;;) Sleep(me, 10000);
}
void heirGiver() {
  object me = self(heirGiver);
  poly::Signal(sems[1], me);  // the heir's Signal: its Sema4 part's
  note(listsOk({me, self(heirWaiter)}) + " " + std::to_string(pVal(poly::Query(sems[1]))) + ", ");
  poly::Kill(sems[1]);  // the heir released with its parts: the waiter wakes
  poly::Pause(me);
  note(std::to_string(pVal(poly::Acc(sems[0]))));
  sems[1] = sems[2];
  note(" " + listsOk({me, self(heirWaiter)}));
  finish(seen);
}

TEST(WaitAny, HeirsOfSema4OfOneTwoAndThreeParentsServeAsTheirSema4Part) {
  for (shape = 0; shape < 3; ++shape) {
    ChildResult r = runKernel(
        [] {
          makeSems({0, 0, 0, 0});
          sems[1] = poly::New(heirOf[shape], 0);
          InstTask(heirWaiter, 1);
          InstTask(heirGiver, 1);
        },
        installHeirs);
    EXPECT_CHILD_PASSED(r);
    EXPECT_EQ(r.out, "free -1, got 1, ok 0, killed -1, 0 ok") << "parents " << shape + 1;
  }
}

// -- Refusals ---------------------------------------------------------------

struct Refusal {
  const char* name;
  void (*call)(object me);
  const char* text;  // all of standard error (the kernel's own texts end with no line end)
};
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class Refusals : public ::testing::TestWithParam<Refusal> {};

Refusal const* refusal = nullptr;
void refused() {
  refusal->call(self(refused));
  finish("not refused");
}
void otherTask() {
  for (;;) Sleep(self(otherTask), 10000);
}

TEST_P(Refusals, EndTheProcessWithTheirText) {
  refusal = &GetParam();
  ChildResult r = runKernel(
      [] {
        makeSems({0, 0, 0, 0});
        InstTask(otherTask, 1);
        InstTask(refused, 1);
      },
      installAll);
  EXPECT_TRUE(aborted(r)) << "exit " << r.exitCode << " signal " << r.signal << " " << r.out;
  EXPECT_EQ(r.err, GetParam().text);
  EXPECT_EQ(r.out, "");
}

object mixed[2] = {};

INSTANTIATE_TEST_SUITE_P(
    , Refusals,
    ::testing::Values(
        Refusal{"NullList", [](object me) { WaitAny(me, nullptr, 1, -1); }, "WaitAny: null list\n"},
        Refusal{"NoEntries", [](object me) { WaitAny(me, sems, 0, -1); },
                "WaitAny: n out of range\n"},
        Refusal{"TooMany",
                [](object me) {
                  object many[waitAnyMax + 1] = {};
                  for (object& o : many) o = sems[0];
                  WaitAny(me, many, waitAnyMax + 1, -1);
                },
                "WaitAny: n out of range\n"},
        Refusal{"NullEntry",
                [](object me) {
                  mixed[0] = sems[0];
                  mixed[1] = nullptr;
                  WaitAny(me, mixed, 2, -1);
                },
                "Bad object Instance"},
        Refusal{"NotASemaphore",
                [](object me) {
                  mixed[0] = sems[0];
                  mixed[1] = poly::New(DLList);
                  WaitAny(me, mixed, 2, -1);
                },
                "Bad Alias for polymorph function"},
        // A Queue is waited on now (see the Queue cases above); what is refused
        // is a second queue's item while one is held for the task.
        Refusal{"AQueueWhileAnotherQueuesItemIsHeld",
                [](object me) {
                  mixed[0] = poly::New(Queue, 2, 4);
                  mixed[1] = poly::New(Queue, 2, 4);
                  std::int32_t x = 5;
                  QueueSend(mixed[0], me, &x, 0);
                  QueueSend(mixed[1], me, &x, 0);
                  WaitAny(me, mixed, 1, 0);       // holds the item of mixed[0]
                  WaitAny(me, mixed + 1, 1, -1);  // mixed[1] alone
                },
                "WaitAny: an item it received of another Queue waits for its QueueReceive\n"},
        Refusal{"AKilledQueuesHeldItem",
                [](object me) {
                  mixed[0] = poly::New(Queue, 2, 4);
                  std::int32_t x = 5;
                  QueueSend(mixed[0], me, &x, 0);
                  WaitAny(me, mixed, 1, 0);
                  poly::Kill(mixed[0]);  // the held item goes with it
                  QueueReceive(mixed[0], me, &x, 0);
                },
                "Bad object Instance"},
        Refusal{"AnotherTasksThread", [](object) { WaitAny(self(otherTask), sems, 4, -1); },
                "WaitAny: not the running task's Thread\n"}),
    [](const ::testing::TestParamInfo<Refusal>& r) { return r.param.name; });

}  // namespace
