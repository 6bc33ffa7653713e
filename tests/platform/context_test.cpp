// The raw context switch on the slots' stacks, before any scheduler runs on it.
#include "platform/context.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/taskstack.h"
#include "tests/support/child.h"

namespace {

// The slots these tests map, as many as the kernel's.
constexpr int taskSlotCount = 8;

ctxType mainCtx;
ctxType slotCtx[taskSlotCount];
std::string trail;

bool onStack(int slot, const void* p) {
  auto top = reinterpret_cast<std::uintptr_t>(taskStackTop(slot));
  auto a = reinterpret_cast<std::uintptr_t>(p);
  return a < top && a >= top - taskStackSize;
}

class ContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(taskStacksIni(taskSlotCount));
    trail.clear();
  }
};

TEST_F(ContextTest, StacksAreSeparateAndAligned) {
  for (int k = 0; k < taskSlotCount; ++k) {
    auto top = reinterpret_cast<std::uintptr_t>(taskStackTop(k));
    ASSERT_NE(top, 0u);
    EXPECT_EQ(top % 16, 0u);
    if (k > 0) {
      EXPECT_GE(top - reinterpret_cast<std::uintptr_t>(taskStackTop(k - 1)), taskStackSize);
    }
  }
  EXPECT_EQ(taskStackTop(taskSlotCount), nullptr);
  EXPECT_EQ(taskStackTop(-1), nullptr);
}

// Two contexts and the main one take turns; each keeps its locals and its
// place, and the values handed over arrive where they were sent.
void pingEntry(int value) {
  int count = value;
  char mark[8];
  std::snprintf(mark, sizeof mark, "p%d", count);
  trail += mark;
  trail += onStack(1, &count) ? "@1 " : "@? ";
  count += ctxSwitch(&slotCtx[1], &slotCtx[2], 10);
  std::snprintf(mark, sizeof mark, "p%d ", count);
  trail += mark;
  ctxSwitch(&slotCtx[1], &mainCtx, count);
  trail += "never";
}

void pongEntry(int value) {
  int got = value;
  trail += "q" + std::to_string(got) + (onStack(2, &got) ? "@2 " : "@? ");
  got = ctxSwitch(&slotCtx[2], &mainCtx, got + 1);
  trail += "q" + std::to_string(got) + " ";
  ctxSwitch(&slotCtx[2], &slotCtx[1], got * 2);
  trail += "never";
}

TEST_F(ContextTest, SwitchesRunInOrderAndKeepValues) {
  ctxMake(&slotCtx[1], 1, pingEntry);
  ctxMake(&slotCtx[2], 2, pongEntry);
  int local = 42;
  int got = ctxSwitch(&mainCtx, &slotCtx[1], 3);
  EXPECT_EQ(got, 11);
  EXPECT_EQ(local, 42);
  got = ctxSwitch(&mainCtx, &slotCtx[2], 7);
  EXPECT_EQ(got, 17);
  EXPECT_EQ(trail, "p3@1 q10@2 q7 p17 ");
}

TEST_F(ContextTest, SwitchToItselfGoesOnAtOnce) { EXPECT_EQ(ctxSwitch(&mainCtx, &mainCtx, 5), 5); }

// A fresh context on a slot starts its entry again, whatever the slot's
// stack held before, at the same depth from the top.
const void* firstLocal;

void freshEntry(int) {
  int here = 0;
  firstLocal = &here;
  ctxSwitch(&slotCtx[3], &mainCtx, 1);
}

TEST_F(ContextTest, RemadeContextStartsAfresh) {
  ctxMake(&slotCtx[3], 3, freshEntry);
  ctxSwitch(&mainCtx, &slotCtx[3], 1);
  const void* before = firstLocal;
  ctxMake(&slotCtx[3], 3, freshEntry);
  ctxSwitch(&mainCtx, &slotCtx[3], 1);
  EXPECT_EQ(firstLocal, before);
  EXPECT_TRUE(onStack(3, before));
}

// printf's "%f" uses aligned vector stores: it faults on a misaligned stack.
char printed[64];

void printEntry(int) {
  volatile double d = 2.5;
  std::snprintf(printed, sizeof printed, "%f %.3e", d * 3.0, d / 1000.0);
  ctxSwitch(&slotCtx[4], &mainCtx, 1);
}

TEST_F(ContextTest, FormatsADoubleOnATaskStack) {
  ctxMake(&slotCtx[4], 4, printEntry);
  ctxSwitch(&mainCtx, &slotCtx[4], 1);
  EXPECT_STREQ(printed, "7.500000 2.500e-03");
}

// The whole of a slot's stack is usable.
void deepEntry(int) {
  char block[taskStackSize - 4096];
  volatile char* v = block;
  for (std::size_t i = 0; i < sizeof block; ++i) v[i] = 1;
  ctxSwitch(&slotCtx[5], &mainCtx, 1);
}

TEST_F(ContextTest, AStackHoldsItsFullSize) {
  ctxMake(&slotCtx[5], 5, deepEntry);
  EXPECT_EQ(ctxSwitch(&mainCtx, &slotCtx[5], 1), 1);
}

// Unbounded recursion that touches every frame: it runs into the guard page.
int recurse(int n) {
  volatile char frame[512];
  frame[0] = static_cast<char>(n);
  if (n < 0) return 0;  // never: keeps the compiler from calling it endless
  return recurse(n + 1) + frame[0];
}

void overflowEntry(int value) { std::printf("%d", recurse(value)); }

TEST_F(ContextTest, OverflowNamesTheSlot) {
  ChildResult r = runChild([] {
    ctxMake(&slotCtx[6], 6, overflowEntry);
    ctxSwitch(&mainCtx, &slotCtx[6], 1);
  });
  EXPECT_TRUE(aborted(r)) << r.signal;
  EXPECT_EQ(r.err, "Task stack overflow in slot 6");
}

// One frame larger than the whole stack: without probes it would land in a
// lower slot's stack (or below all of them) and write there unseen.
template <std::size_t frameSize>
void bigFrameEntry(int) {
  volatile char frame[frameSize];
  frame[0] = 1;
  frame[frameSize - 1] = 1;
  ctxSwitch(&slotCtx[6], &mainCtx, frame[0]);
}

TEST_F(ContextTest, AFrameThatJumpsTheGuardStillNamesTheSlot) {
  for (ctxEntry entry : {bigFrameEntry<80000>, bigFrameEntry<200000>}) {
    ChildResult r = runChild([entry] {
      ctxMake(&slotCtx[6], 6, entry);
      ctxSwitch(&mainCtx, &slotCtx[6], 1);
    });
    EXPECT_TRUE(aborted(r)) << r.signal;
    EXPECT_EQ(r.err, "Task stack overflow in slot 6");
  }
}

// Faults elsewhere, caused or sent, go on to the handler that was there before.
TEST_F(ContextTest, OtherFaultsStayOrdinary) {
  void (*faults[])() = {
      [] {
        volatile std::uintptr_t unmapped = 16;
        *reinterpret_cast<volatile int*>(unmapped) = 1;
      },
      [] { raise(SIGSEGV); },
  };
  for (auto fault : faults) {
    ChildResult r = runChild(fault);
    EXPECT_FALSE(r.exited && r.exitCode == 0) << "the fault was swallowed";
    EXPECT_EQ(r.err.find(taskOverflowText), std::string::npos);
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(r.signal, SIGSEGV);
#endif
  }
}

TEST(ContextEntry, ReturningEntryEndsTheProcess) {
  ChildResult r = runChild([] {
    ASSERT_TRUE(taskStacksIni(taskSlotCount));
    ctxMake(&slotCtx[7], 7, [](int) {});
    ctxSwitch(&mainCtx, &slotCtx[7], 1);
  });
  EXPECT_TRUE(aborted(r));
  EXPECT_EQ(r.err, "Task entry returned");
}

// A context that leaves through ctxSwitchLast answers null when resumed,
// whatever value the resumer gives; one that leaves through ctxSwitch gets
// the value. A fresh context always gets its value.
void lastEntry(int value) {
  trail += "start " + std::to_string(value) + ", ";
  void* got = ctxSwitchLast(&slotCtx[3], &mainCtx, 4);
  trail += got ? "last got a value, " : "last got null, ";
  int v = ctxSwitch(&slotCtx[3], &mainCtx, 5);
  trail += "switch got " + std::to_string(v);
  ctxSwitch(&slotCtx[3], &mainCtx, 6);
}

TEST_F(ContextTest, ALastSwitchAnswersNullOnceResumed) {
  ctxMake(&slotCtx[3], 3, lastEntry);
  EXPECT_EQ(ctxSwitch(&mainCtx, &slotCtx[3], 2), 4);
  EXPECT_EQ(ctxSwitch(&mainCtx, &slotCtx[3], 9), 5);
  EXPECT_EQ(ctxSwitch(&mainCtx, &slotCtx[3], 7), 6);
  EXPECT_EQ(trail, "start 2, last got null, switch got 7");
}

// The floating-point control state belongs to each context: a rounding mode
// set in one is not seen in another, and is still in place when it resumes.
int modeSeen = 0;
void roundingEntry(int) {
  std::fesetround(FE_UPWARD);
  ctxSwitch(&slotCtx[4], &mainCtx, 1);
  modeSeen = std::fegetround();
  ctxSwitch(&slotCtx[4], &mainCtx, 1);
}

TEST_F(ContextTest, EachContextKeepsItsRoundingMode) {
  int before = std::fegetround();
  ctxMake(&slotCtx[4], 4, roundingEntry);
  ctxSwitch(&mainCtx, &slotCtx[4], 1);
  EXPECT_EQ(std::fegetround(), before);
  std::fesetround(FE_TOWARDZERO);
  ctxSwitch(&mainCtx, &slotCtx[4], 1);
  EXPECT_EQ(modeSeen, FE_UPWARD);
  EXPECT_EQ(std::fegetround(), FE_TOWARDZERO);
  std::fesetround(before);
}

}  // namespace
