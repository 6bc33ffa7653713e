// Queues: items in order across the ring's wrap, on a Queue and on an heir; full and empty with
// and without waiting; waiters served in the order they came; Kill and timeouts leaving no trace;
// the refusals. Scenarios with tasks run in a child each.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "classes/dynobj.h"
#include "classes/lintobj.h"
#include "classes/string.h"
#include "mtask/queueobj.h"
#include "mtask/queueobj_internal.h"
#include "platform/heap.h"
#include "tests/mtask/kernel.h"
#include "tests/support/invariants.h"

namespace {

// An heir of a Queue with another parent first: the routines must find its Queue part.
pClass<std::uint16_t, std::uint16_t> QueueHeir;

object heirNew(object instance, std::uint16_t capacity, std::uint16_t itemSize) {
  pNewScope scope(QueueHeir);
  makeInst(QueueHeir, &instance);
  if (!poly::New(LInt, 7) || !poly::New(Queue, capacity, itemSize)) return unmakeInst(instance);
  return instance;
}

void QueueHeir_Install() {
  pInstallClass(QueueHeir, "QueueHeir", 0, 0, {LInt, Queue}, heirNew, [] {});
}

// Every class of the library and the heir; once per process.
void installQueues() {
  static bool done = false;
  if (done) return;
  done = true;
  polyInit({QueueHeir_Install});
}

// Items of three bytes, a letter each time, so that a short copy or a wrong
// slot shows: a receive notes the letter when all three bytes carry it.
struct Item {
  char b[3];
};
Item itemOf(char c) { return {{c, c, c}}; }
char letterOf(const Item& i) { return i.b[0] == i.b[1] && i.b[1] == i.b[2] ? i.b[0] : '?'; }

// A script of calls without waiting (ms 0) and without a task, since none
// switches: a letter sends it, answered '+' or '-'; '<' receives, answered
// with the letter or '-'.
std::string run(object q, const char* script) {
  std::string got;
  for (const char* s = script; *s; ++s) {
    if (*s == '<') {
      Item i = itemOf('x');
      got += QueueReceive(q, nullptr, &i, 0) ? letterOf(i) : '-';
    } else {
      Item i = itemOf(*s);
      got += QueueSend(q, nullptr, &i, 0) ? '+' : '-';
    }
  }
  return got;
}

struct Kind {
  const char* name;
  object (*make)(std::uint16_t capacity);
};
void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }
const Kind plain{"Queue", [](std::uint16_t n) { return poly::New(Queue, n, sizeof(Item)); }};
const Kind heir{"Heir", [](std::uint16_t n) { return poly::New(QueueHeir, n, sizeof(Item)); }};

class Queues : public ::testing::TestWithParam<Kind> {
 protected:
  static void SetUpTestSuite() { installQueues(); }
};

INSTANTIATE_TEST_SUITE_P(, Queues, ::testing::Values(plain, heir),
                         [](const ::testing::TestParamInfo<Kind>& k) { return k.param.name; });

TEST_P(Queues, ItemsComeOutInTheOrderTheyWentInAcrossTheWrap) {
  struct Case {
    std::uint16_t capacity;
    const char* script;
    const char* got;
  };
  for (Case c : {Case{3, "abcd<e<<<<", "+++-a+bce-"},  // full refuses d; e wraps round
                 Case{1, "ab<<c<", "+-a-+c"},
                 Case{2, "ab<c<d<e<<<", "++a+b+c+de-"},  // the ring goes round twice
                 Case{4, "<<ab<c<<<", "--++a+bc-"}}) {
    object q = GetParam().make(c.capacity);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(run(q, c.script), c.got) << c.capacity << " " << c.script;
    EXPECT_EQ(poly::Kill(q), q);
    EXPECT_FALSE(pAlive(q));
  }
}

TEST_P(Queues, GetSzCountsTheItemsAndQueryTellsWhetherOneWaits) {
  object q = GetParam().make(2);
  std::string counts;
  for (const char* step : {"", "a", "b", "<", "<"}) {
    run(q, step);
    counts += std::to_string(pVal(poly::GetSz(q))) + std::to_string(pVal(poly::Query(q))) + " ";
  }
  EXPECT_EQ(counts, "00 11 21 11 00 ");
  EXPECT_EQ(pVal(poly::GetNel(q)), 2);
  poly::Kill(q);
}

// The Queue masks ReSz, but its Dyn part can be sent one from outside: a
// larger block goes on holding the items where they were, and one that no
// longer holds the ring ends the process instead of being written past.
TEST_P(Queues, ARingResizedFromOutsideIsReadWhereItIsNow) {
  object q = GetParam().make(3);
  EXPECT_EQ(run(q, "ab"), "++");
  ASSERT_NE(poly::ReSz(getAinst(Dyn, q), 3 * sizeof(Item) + 40), nullptr);
  EXPECT_EQ(run(q, "<cd<<<e<"), "a++bcd+e");
  EXPECT_EQ(checkQueue(getAinst(Queue, q)), "");
  poly::Kill(q);
  Kind kind = GetParam();
  ChildResult r = runChild([kind] {
    object small = kind.make(3);
    run(small, "ab");
    poly::ReSz(getAinst(Dyn, small), sizeof(Item));
    run(small, "<");
  });
  EXPECT_TRUE(aborted(r)) << r.exitCode << r.err;
  EXPECT_EQ(r.err, "Fatal internal dataBase error");
}

TEST(QueueOperations, SizesWaitersAndTheMaskedResize) {
  installQueues();
  object q = poly::New(Queue, 5, 8);
  EXPECT_EQ(pVal(poly::GetNel(q)), 5);
  EXPECT_EQ(pVal(poly::GetESz(q)), 8);
  EXPECT_EQ(pVal(poly::Acc(q)), 0);
  std::uint64_t item = 0x0102030405060708, back = 0;
  EXPECT_EQ(QueueSend(q, nullptr, &item, 0), 1);
  EXPECT_EQ(poly::ReSz(q, 100), q);  // masked: the ring stays as it is
  EXPECT_EQ(pVal(poly::GetNel(q)), 5);
  EXPECT_EQ(QueueReceive(q, nullptr, &back, 0), 1);
  EXPECT_EQ(back, item);
  EXPECT_EQ(checkQueue(q), "");
  poly::Kill(q);
}

// A capacity or an item size of 0, or a product past the largest block, is
// refused with null before anything is made; the largest ones are made.
TEST(QueueSizes, RefusedSizesMakeNothing) {
  installQueues();
  std::size_t inUse = heapInUse();
  struct Sizes {
    std::uint16_t capacity, itemSize;
  };
  for (Sizes s : {Sizes{0, 4}, Sizes{4, 0}, Sizes{0, 0}, Sizes{256, 256},  // 65536: 0 in 16 bits
                  Sizes{65535, 65535}, Sizes{dynMaxSize + 1, 1}, Sizes{2, dynMaxSize / 2 + 1}})
    EXPECT_EQ(poly::New(Queue, s.capacity, s.itemSize), nullptr) << s.capacity << "x" << s.itemSize;
  EXPECT_LE(heapInUse(), inUse);
  for (Sizes s : {Sizes{dynMaxSize, 1}, Sizes{1, dynMaxSize}, Sizes{1, 1}}) {
    object q = poly::New(Queue, s.capacity, s.itemSize);
    ASSERT_NE(q, nullptr) << s.capacity << "x" << s.itemSize;
    EXPECT_EQ(pVal(poly::GetNel(q)), s.capacity);
    EXPECT_EQ(pVal(poly::GetESz(q)), s.itemSize);
    poly::Kill(q);
  }
}

// A queue's life without tasks, checked as it goes.
void queueLife() {
  object q = poly::New(Queue, 3, sizeof(Item));
  CHILD_CHECK(q && checkQueue(q).empty());
  CHILD_CHECK(run(q, "ab<") == "++a");
  poly::Kill(q);
  CHILD_CHECK(checkRegistry().empty());
}

// Each allocation of a queue's life failing once: the emergency collection
// releases some of the garbage made before, and the queue is made and works;
// or, where nothing can go, the process ends with the core's text. Nothing
// is left half made either way.
TEST(QueueAllocFail, EachAllocationFailingOnceRecoversOrEndsWithTheText) {
  ChildResult count = runChild([] {
    installQueues();
    unsigned long from = heapAllocCount();
    queueLife();
    std::printf("%lu", heapAllocCount() - from);
  });
  unsigned long n = std::strtoul(count.out.c_str(), nullptr, 10);
  ASSERT_GE(n, 4u) << count.err;
  int recovered = 0;
  for (unsigned long k = 1; k <= n; ++k) {
    ChildResult r = runChild([k] {
      installQueues();
      for (int i = 0; i < 50; ++i) poly::New(String, "garbage");
      heapFailAt(k, heapFailMode::once);
      queueLife();
    });
    bool done = r.exited && r.exitCode == 0 && r.err.empty();
    EXPECT_TRUE(done || (aborted(r) && r.err == "Memory Allocation Error Timeout"))
        << "allocation " << k << " of " << n << ": " << r.err;
    recovered += done;
  }
  std::printf("%lu allocation points: %d recovered\n", n, recovered);
}

// The scenarios. Tasks note what they see in `seen`; the one that sees the
// end writes it out.
std::string seen;
void note(const std::string& s) { seen += s; }
object q = nullptr;

long msNow() {
  static auto start = std::chrono::steady_clock::now();
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count());
}

std::string queueOk(std::initializer_list<object> threads) {
  std::string why = checkThreads(threads, {queueSenders(q), queueReceivers(q)});
  if (why.empty()) why = checkQueue(q);
  return why.empty() ? "ok" : why;
}
std::string held() { return std::to_string(pVal(poly::GetSz(q))); }
std::string waiting() { return std::to_string(pVal(poly::Acc(q))); }

void forever(object me) {
  for (;;) Sleep(me, 10000);
}

ChildResult runQueues(void (*install)()) { return runKernel(install, installQueues); }

// A full queue of one: a send without waiting answers 0 at once, one with a
// time answers 0 no earlier than that and leaves no trace, one without a
// limit waits until the receiver (less urgent, asleep meanwhile) makes room;
// its item then takes that room, and the sender runs before the receiver.
void fullSender();
// One receive without waiting, noted as its answer and the letter taken.
std::string receiveNow(object me) {
  Item i{};
  int got = QueueReceive(q, me, &i, 0);
  return std::to_string(got) + letterOf(i);
}
void lateReceiver() {
  object me = self(lateReceiver);
  Sleep(me, 80);
  note("R " + receiveNow(me) + ", ");
  note("R " + receiveNow(me));
  note(" held " + held());
  finish(seen);
}
void fullSender() {
  object me = self(fullSender);
  Item a = itemOf('a'), b = itemOf('b');
  note(std::to_string(QueueSend(q, me, &a, 0)));
  note(std::to_string(QueueSend(q, me, &b, 0)) + ", ");
  long from = msNow();
  int timed = QueueSend(q, me, &b, 30);
  note("timed " + std::to_string(timed) + (msNow() - from >= 30 ? " late enough " : " early "));
  note(queueOk({me, self(lateReceiver)}) + " waiting " + waiting() + ", ");
  int waited = QueueSend(q, me, &b, -1);
  note("waited " + std::to_string(waited) + " held " + held() + ", ");
  forever(me);
}

TEST(QueueScenario, AFullQueueRefusesTimesOutAndWaitsForRoom) {
  ChildResult r = runQueues([] {
    q = poly::New(Queue, 1, sizeof(Item));
    InstTask(fullSender, 0);
    InstTask(lateReceiver, 3);
  });
  EXPECT_CHILD_PASSED(r);
  EXPECT_EQ(r.out, "10, timed 0 late enough ok waiting 0, waited 1 held 1, R 1a, R 1b held 0");
}

// The same from the other side: an empty queue; the item sent to a waiting
// receiver goes to it directly, and the receiver, less urgent, runs first.
void emptyReceiver();
void lateSender() {
  object me = self(lateSender);
  Sleep(me, 80);
  Item c = itemOf('c');
  int sent = QueueSend(q, me, &c, -1);
  note("S " + std::to_string(sent) + " held " + held());
  finish(seen);
}
void emptyReceiver() {
  object me = self(emptyReceiver);
  Item i{};
  note(std::to_string(QueueReceive(q, me, &i, 0)) + ", ");
  long from = msNow();
  int timed = QueueReceive(q, me, &i, 30);
  note("timed " + std::to_string(timed) + (msNow() - from >= 30 ? " late enough " : " early "));
  note(queueOk({me, self(lateSender)}) + " waiting " + waiting() + ", ");
  int got = QueueReceive(q, me, &i, -1);
  note("waited " + std::to_string(got) + letterOf(i) + " held " + held() + ", ");
  forever(me);
}

TEST(QueueScenario, AnEmptyQueueRefusesTimesOutAndWaitsForAnItem) {
  ChildResult r = runQueues([] {
    q = poly::New(Queue, 2, sizeof(Item));
    InstTask(emptyReceiver, 0);
    InstTask(lateSender, 3);
  });
  EXPECT_CHILD_PASSED(r);
  EXPECT_EQ(r.out, "0, timed 0 late enough ok waiting 0, waited 1c held 0, S 1 held 0");
}

// Arrival order against priority and running order. The first to wait is
// the least urgent; the server yields to a busy task of its own priority, so
// both waiters are woken before either runs, and the more urgent second one
// runs first. Each still gets what its place in the line gave it.
void busy() {
  for (;;) poly::Pause(self(busy));
}
template <int N, int Delay>
void lineReceiver() {
  object me = self(lineReceiver<N, Delay>);
  Sleep(me, Delay);
  Item i{};
  QueueReceive(q, me, &i, -1);
  note("R" + std::to_string(N) + letterOf(i) + " ");
  forever(me);
}
void lineSender() {
  object me = self(lineSender);
  Sleep(me, 40);
  note("waiting " + waiting() + " ");
  for (char c : {'x', 'y'}) {
    Item i = itemOf(c);
    QueueSend(q, me, &i, -1);
  }
  Sleep(me, 20);
  note(queueOk({me, self(busy), self(lineReceiver<1, 1>), self(lineReceiver<2, 10>)}));
  finish(seen);
}

TEST(QueueScenario, ReceiversGetTheItemsInTheOrderTheyCame) {
  ChildResult r = runQueues([] {
    q = poly::New(Queue, 2, sizeof(Item));
    InstTask(lineReceiver<1, 1>, 3);
    InstTask(lineReceiver<2, 10>, 1);
    InstTask(lineSender, 0);
    InstTask(busy, 0);
  });
  EXPECT_CHILD_PASSED(r);
  EXPECT_EQ(r.out, "waiting 2 R2y R1x ok");
}

template <int N, int Delay>
void lineSenderN() {
  object me = self(lineSenderN<N, Delay>);
  Sleep(me, Delay);
  Item i = itemOf(static_cast<char>('0' + N));
  note("S" + std::to_string(N) + std::to_string(QueueSend(q, me, &i, -1)) + " ");
  forever(me);
}
void lineDrainer() {
  object me = self(lineDrainer);
  Sleep(me, 40);
  note("waiting " + waiting() + " ");
  std::string got;
  for (int k = 0; k < 4; ++k) {
    Item i{};
    got += QueueReceive(q, me, &i, 0) ? letterOf(i) : '-';
  }
  Sleep(me, 20);
  note(got + " " + queueOk({me, self(busy), self(lineSenderN<1, 1>), self(lineSenderN<2, 10>)}));
  finish(seen);
}

TEST(QueueScenario, SendersItemsGoInInTheOrderTheyCame) {
  ChildResult r = runQueues([] {
    q = poly::New(Queue, 1, sizeof(Item));
    Item f = itemOf('f');
    QueueSend(q, nullptr, &f, 0);  // full before anyone runs
    InstTask(lineSenderN<1, 1>, 3);
    InstTask(lineSenderN<2, 10>, 1);
    InstTask(lineDrainer, 0);
    InstTask(busy, 0);
  });
  EXPECT_CHILD_PASSED(r);
  // Every receive without waiting finds an item: each freed place was
  // filled at once by the next sender in line, who had not run yet.
  EXPECT_EQ(r.out, "waiting 2 S21 S11 f12- ok");
}

// A timed waiter between two that wait without a limit runs out: the line
// is as if it had never waited.
template <int N, int Ms>
void timedSender() {
  object me = self(timedSender<N, Ms>);
  Item i = itemOf(static_cast<char>('0' + N));
  note("S" + std::to_string(N) + std::to_string(QueueSend(q, me, &i, Ms)) + " ");
  forever(me);
}
void inspector() {
  object me = self(inspector);
  Sleep(me, 60);
  note(queueOk({me, self(timedSender<1, -1>), self(timedSender<2, 20>), self(timedSender<3, -1>)}));
  note(" waiting " + waiting() + ", ");
  std::string got;
  for (int k = 0; k < 4; ++k) {
    Item i{};
    got += QueueReceive(q, me, &i, 0) ? letterOf(i) : '-';
  }
  note(got);
  finish(seen);
}

TEST(QueueScenario, AWaiterWhoseTimeRanOutLeavesNoTrace) {
  ChildResult r = runQueues([] {
    q = poly::New(Queue, 1, sizeof(Item));
    Item f = itemOf('f');
    QueueSend(q, nullptr, &f, 0);
    InstTask(timedSender<1, -1>, 1);
    InstTask(timedSender<2, 20>, 1);
    InstTask(timedSender<3, -1>, 1);
    InstTask(inspector, 1);
  });
  EXPECT_CHILD_PASSED(r);
  EXPECT_EQ(r.out, "S20 ok waiting 2, S11 S31 f13-");
}

// Kill wakes every waiter, timed or not, on either side, with 0; they are
// ready and in no other list, and the killer does not switch.
object other = nullptr;  // an empty queue, where the receivers wait
template <int N, int Ms>
void killedSender() {
  Item i = itemOf('s');
  note("S" + std::to_string(N) + std::to_string(QueueSend(q, self(killedSender<N, Ms>), &i, Ms)));
  forever(self(killedSender<N, Ms>));
}
template <int N, int Ms>
void killedReceiver() {
  Item i = itemOf('-');
  int got = QueueReceive(other, self(killedReceiver<N, Ms>), &i, Ms);
  note("R" + std::to_string(N) + std::to_string(got) + letterOf(i));
  forever(self(killedReceiver<N, Ms>));
}
void queueKiller() {
  object me = self(queueKiller);
  note("waiting " + waiting() + std::to_string(pVal(poly::Acc(other))) + ", ");
  object rooms[] = {queueSenders(q), queueReceivers(q), queueSenders(other), queueReceivers(other)};
  bool killed = poly::Kill(q) == q && poly::Kill(other) == other;
  bool gone = !pAlive(q) && !pAlive(other);
  for (object room : rooms) gone = gone && !pAlive(room);
  std::string why = checkThreads({me, self(killedSender<1, -1>), self(killedSender<2, 1000>),
                                  self(killedReceiver<1, -1>), self(killedReceiver<2, 1000>)},
                                 {});
  note(std::string(killed && gone ? "killed " : "alive ") + (why.empty() ? "ok" : why) + ", ");
  Sleep(me, 10);  // the four run only now
  finish(seen);
}

TEST(QueueScenario, KillWakesEveryWaiterWithZero) {
  ChildResult r = runQueues([] {
    q = poly::New(Queue, 1, sizeof(Item));
    other = poly::New(Queue, 1, sizeof(Item));
    Item f = itemOf('f');
    QueueSend(q, nullptr, &f, 0);
    InstTask(killedSender<1, -1>, 1);
    InstTask(killedSender<2, 1000>, 1);
    InstTask(killedReceiver<1, -1>, 1);
    InstTask(killedReceiver<2, 1000>, 1);
    InstTask(queueKiller, 2);
  });
  EXPECT_CHILD_PASSED(r);
  EXPECT_EQ(r.out, "waiting 22, killed ok, S10S20R10-R20-");
}

// An heir's Kill kills its Queue part's rooms too.
void heirWaiter() {
  Item i{};
  note("got " + std::to_string(QueueReceive(q, self(heirWaiter), &i, -1)));
  finish(seen);
}
void heirKiller() {
  note("waiting " + std::to_string(pVal(poly::GetSz(q))) + ", ");
  poly::Kill(q);
  poly::Pause(self(heirKiller));
  forever(self(heirKiller));
}

TEST(QueueScenario, AnHeirsKillWakesItsWaiters) {
  ChildResult r = runQueues([] {
    q = poly::New(QueueHeir, 2, sizeof(Item));
    InstTask(heirWaiter, 1);
    InstTask(heirKiller, 2);
  });
  EXPECT_CHILD_PASSED(r);
  EXPECT_EQ(r.out, "waiting 0, got 0");
}

// Refusals: each ends the process with its text, from inside a task.
struct Bad {
  const char* name;
  void (*use)(object me);
  const char* text;
  friend void PrintTo(const Bad& b, std::ostream* os) { *os << b.name; }
};
const Bad* bad = nullptr;
void badUser() {
  bad->use(self(badUser));
  finish("went on");
}
Item anItem = itemOf('a');
object fullQueue() {
  object full = poly::New(Queue, 1, sizeof(Item));
  QueueSend(full, nullptr, &anItem, 0);
  return full;
}

class QueueRefusals : public ::testing::TestWithParam<Bad> {};

TEST_P(QueueRefusals, EndTheProcessWithTheirText) {
  bad = &GetParam();
  ChildResult r = runQueues([] { InstTask(badUser, 1); });
  EXPECT_TRUE(aborted(r)) << r.out;
  EXPECT_EQ(r.err, GetParam().text);
}

const char* const badInstance = "Bad object Instance";
const char* const badAlias = "Bad Alias for polymorph function";

INSTANTIATE_TEST_SUITE_P(
    , QueueRefusals,
    ::testing::Values(
        Bad{"SendOnNull", [](object me) { QueueSend(nullptr, me, &anItem, 0); }, badInstance},
        Bad{"ReceiveOnNull", [](object me) { QueueReceive(nullptr, me, &anItem, 0); }, badInstance},
        Bad{"SendOnAReleasedQueue",
            [](object me) {
              object gone = poly::New(Queue, 1, 1);
              poly::Kill(gone);
              QueueSend(gone, me, &anItem, 0);
            },
            badInstance},
        Bad{"ReceiveOnASema4", [](object me) { QueueReceive(poly::New(Sema4, 1), me, &anItem, 0); },
            badAlias},
        Bad{"SendOnADyn", [](object me) { QueueSend(poly::New(Dyn, 3), me, &anItem, 0); },
            badAlias},
        Bad{"SendOfANullItem", [](object me) { QueueSend(poly::New(Queue, 1, 1), me, nullptr, 0); },
            "QueueSend: null item\n"},
        Bad{"ReceiveIntoANullBuffer", [](object me) { QueueReceive(fullQueue(), me, nullptr, 0); },
            "QueueReceive: null buffer\n"},
        Bad{"SendThatWouldWaitWithAnotherTasksThread",
            [](object) { QueueSend(fullQueue(), SlotTask(3), &anItem, 5); },
            "QueueSend: not the running task's Thread\n"},
        Bad{"ReceiveThatWouldWaitWithAnotherTasksThread",
            [](object) { QueueReceive(poly::New(Queue, 1, 3), SlotTask(3), &anItem, -1); },
            "QueueReceive: not the running task's Thread\n"},
        Bad{"SendThatWouldWaitWithoutATask",
            [](object) { QueueSend(fullQueue(), nullptr, &anItem, -1); }, badInstance},
        Bad{"ReceiveThatWouldWaitWithALink",
            [](object) {
              QueueReceive(poly::New(Queue, 1, 3), poly::New(DLLink, nullptr, nullptr), &anItem, 5);
            },
            badAlias}),
    [](const auto& info) { return info.param.name; });

}  // namespace
