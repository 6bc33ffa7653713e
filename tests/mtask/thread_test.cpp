// Thread records outside the scheduler: state bits, priority, slot number, Kill of a Thread not
// running.
#include <gtest/gtest.h>

#include "classes/dllink.h"
#include "tests/mtask/kernel.h"

namespace {

class Threads : public ::testing::Test {
 protected:
  void SetUp() override {
    installKernel();
    t = poly::New(Thread, 5);
  }
  // A Thread's own Kill never frees it; the core's default kill does.
  void TearDown() override { poly::Kill(pMinusOne, t); }
  long bits() const {
    return static_cast<long>(pVal(poly::InUse(t)) | pVal(poly::IsBlk(t)) | pVal(poly::IsCur(t)));
  }
  object t = nullptr;
};

TEST_F(Threads, NewThreadIsFreeWithLowestPriority) {
  EXPECT_EQ(bits(), 0);
  EXPECT_EQ(pVal(poly::GetP(t)), 3);
  EXPECT_EQ(pVal(poly::GetEl(t)), 5);
  object minus = poly::New(Thread, -1);
  EXPECT_EQ(pVal(poly::GetEl(minus)), -1) << "widened with its sign";
  poly::Kill(pMinusOne, minus);
}

TEST_F(Threads, BitsAnswerThemselvesAndFlip) {
  EXPECT_EQ(poly::Used(t), t);
  EXPECT_EQ(pVal(poly::InUse(t)), 1);
  EXPECT_EQ(poly::Block(t), t);
  EXPECT_EQ(pVal(poly::IsBlk(t)), 2);
  EXPECT_EQ(poly::Ready(t), t);
  EXPECT_EQ(pVal(poly::IsCur(t)), 4);
  EXPECT_EQ(bits(), 7);
  poly::Ready(t);
  poly::Block(t);
  poly::Used(t);
  EXPECT_EQ(bits(), 1) << "Ready and Block flip back; Used only sets";
}

TEST_F(Threads, PriorityKeepsTheLowEightBits) {
  struct Case {
    std::int16_t given;
    long kept;
  };
  for (Case c : {Case{0, 0}, Case{2, 2}, Case{259, 3}, Case{-1, 255}}) {
    EXPECT_EQ(poly::SetP(t, c.given), t);
    EXPECT_EQ(pVal(poly::GetP(t)), c.kept) << c.given;
  }
}

TEST_F(Threads, StateIsTheThreadsOwn) {
  object u = poly::New(Thread, 6);
  object s = poly::Acc(t);
  EXPECT_NE(s, nullptr);
  EXPECT_NE(s, poly::Acc(u));
  EXPECT_EQ(s, poly::Acc(t));
  poly::Kill(pMinusOne, u);
}

TEST_F(Threads, KillOfAThreadNotRunningChangesNothing) {
  object list = poly::New(DLList);
  poly::Used(t);
  poly::Block(t);
  poly::Add(list, t);
  EXPECT_EQ(poly::Kill(t), nullptr);
  EXPECT_TRUE(pIsInstance(t));
  EXPECT_EQ(bits(), 3);
  EXPECT_EQ(poly::Rmv(list), t) << "left in its list";
  poly::Kill(list);
}

// Of DLLink's operations a Thread inherits Set, which acts on its link part; its own Acc
// answers the saved context, not the link.
TEST_F(Threads, SetReachesTheLinksAndAccTheState) {
  object a = poly::New(DLLink, nullptr, nullptr), b = poly::New(DLLink, nullptr, nullptr);
  object link = getAinst(DLLink, t);
  EXPECT_EQ(poly::Set(t, a, b), link);
  object f = nullptr, l = nullptr;
  EXPECT_EQ(poly::Acc(link, &f, &l), link);
  EXPECT_EQ(f, a);
  EXPECT_EQ(l, b);
  EXPECT_NE(poly::Acc(t), link);
  EXPECT_NE(poly::Acc(t), t);
  for (object x : {a, b}) poly::Kill(x);
}

}  // namespace
