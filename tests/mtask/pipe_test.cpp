// Pipes: the two streams over one buffer, the masked operations, positions, an empty pipe.
// The lock and its waiters: sema4_test, which runs the semaphore scenarios over a Pipe too.
#include <gtest/gtest.h>

#include <string>

#include "classes/arryobj.h"
#include "classes/lintobj.h"
#include "classes/stream.h"
#include "mtask/pipeobj.h"
#include "platform/heap.h"
#include "tests/mtask/kernel.h"
#include "tests/support/collect.h"

namespace {

constexpr std::intptr_t endOfData = 0x0020;

class Pipes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { installAll(); }
  void SetUp() override { pipe_ = poly::New(Pipe, 16); }
  void TearDown() override { poly::Kill(pipe_); }
  object pipe_ = nullptr;
};

TEST_F(Pipes, ANewPipeIsAFreeLockWithTwoStableStreams) {
  EXPECT_EQ(pVal(poly::Query(pipe_)), 1);
  object rd = poly::GetRd(pipe_), wr = poly::GetWr(pipe_);
  EXPECT_NE(rd, wr);
  EXPECT_EQ(poly::GetRd(pipe_), rd);
  EXPECT_EQ(poly::GetWr(pipe_), wr);
  EXPECT_EQ(pVal(poly::Stat(rd)), 0x41);  // "r", raw
  EXPECT_EQ(pVal(poly::Stat(wr)), 0x42);  // "w", raw
  EXPECT_EQ(pVal(poly::GetNel(pipe_)), 16);
  EXPECT_EQ(pVal(poly::Acc(pipe_)), 0);  // the waiting list's count, not the buffer
}

TEST_F(Pipes, BytesComeBackInTheOrderWritten) {
  object rd = poly::GetRd(pipe_), wr = poly::GetWr(pipe_);
  for (const char* text : {"1", "12345", "2147483647", ""}) {
    poly::SetPos(wr, 0);
    poly::Puts(wr, text);
    poly::SetPos(rd, 0);
    char buffer[16] = "xxxxxxxxxxxxxxx";
    object got = poly::Gets(rd, buffer, 15);
    EXPECT_EQ(got, pObj(buffer));
    // What is left of a longer earlier text stays after the new one.
    EXPECT_EQ(std::string(buffer).substr(0, std::string(text).size()), text);
  }
}

TEST_F(Pipes, ElementAccessAndResizingAreMasked) {
  object wr = poly::GetWr(pipe_);
  poly::SetPos(wr, 0);
  poly::Puts(wr, "abc");
  char item = 'z';
  EXPECT_EQ(poly::GetEl(pipe_, 0), pipe_);
  EXPECT_EQ(poly::GetEl(pipe_), pipe_);  // the mask covers the other form too
  EXPECT_EQ(poly::PutEl(pipe_, 1, &item), pipe_);
  EXPECT_EQ(poly::ReSz(pipe_, 2), pipe_);
  EXPECT_EQ(pVal(poly::GetNel(pipe_)), 16);
  EXPECT_EQ(std::string(pPtr<const char>(poly::GetEl(getAinst(Array, pipe_), 0))), "abc");
}

TEST_F(Pipes, PositionsAtOrPastTheEndAreRefusedWithNull) {
  object rd = poly::GetRd(pipe_);
  EXPECT_EQ(poly::SetPos(rd, 16), nullptr);
  EXPECT_EQ(poly::SetPos(rd, 70000), nullptr);
  EXPECT_EQ(pVal(poly::Stat(rd)) & endOfData, 0);  // only -1 counts as a refusal
  EXPECT_EQ(pVal(poly::SetPos(rd, 15)), 1);
}

// The Array part lends the pipe its byte operations, and both streams and
// the pipe itself move one position: a byte at a time, refused with -1 at the
// end, where the stream sets its end-of-data indicator.
TEST_F(Pipes, PipeAndStreamsShareTheBuffersOnePosition) {
  object rd = poly::GetRd(pipe_), wr = poly::GetWr(pipe_);
  EXPECT_EQ(pVal(poly::GetESz(pipe_)), 1);
  EXPECT_EQ(pVal(poly::GetSz(pipe_)), 16);
  EXPECT_EQ(pVal(poly::SetPos(pipe_, 14)), 1);
  EXPECT_EQ(pVal(poly::GetPos(rd)), 14);
  EXPECT_EQ(pVal(poly::Putc(wr, 'y')), 'y');
  EXPECT_EQ(pVal(poly::GetPos(pipe_)), 15);
  EXPECT_EQ(pVal(poly::Putc(pipe_, 'z')), 'z');
  EXPECT_EQ(poly::GetPos(pipe_), pMinusOne);
  EXPECT_EQ(poly::Putc(pipe_, 'x'), pMinusOne);
  EXPECT_EQ(poly::Putc(wr, 'x'), pMinusOne);
  EXPECT_EQ(pVal(poly::Stat(wr)) & endOfData, endOfData);
  EXPECT_EQ(poly::Getc(rd), pMinusOne);
  EXPECT_EQ(pVal(poly::Stat(rd)) & endOfData, endOfData);
  poly::SetPos(rd, 14);  // a new position clears end-of-data
  EXPECT_EQ(pVal(poly::Getc(rd)), 'y');
  EXPECT_EQ(pVal(poly::Getc(pipe_)), 'z');
}

// The buffer is one Array: past the largest block the pipe is refused, and
// the lock made before it is released again.
TEST(PipeSizes, APipeWhoseBufferIsRefusedIsNotMade) {
  installAll();
  std::size_t inUse = heapInUse();
  for (unsigned n = 65532; n <= 65535; ++n)
    EXPECT_EQ(poly::New(Pipe, static_cast<std::uint16_t>(n)), nullptr) << n;
  EXPECT_LE(heapInUse(), inUse);  // the collector's steps may release more
  object largest = poly::New(Pipe, 65531);
  ASSERT_NE(largest, nullptr);
  EXPECT_EQ(poly::GetSz(largest), pNum(65531));
  poly::Kill(largest);
}

TEST(EmptyPipe, RefusesEveryTransfer) {
  installAll();
  object p = poly::New(Pipe, 0);
  object rd = poly::GetRd(p), wr = poly::GetWr(p);
  EXPECT_EQ(poly::SetPos(rd, 0), nullptr);
  EXPECT_EQ(poly::SetPos(wr, 0), nullptr);
  EXPECT_EQ(poly::Putc(wr, 'a'), pMinusOne);
  EXPECT_EQ(poly::Puts(wr, "a"), pMinusOne);
  char buffer[4];
  EXPECT_EQ(poly::Gets(rd, buffer, 4), nullptr);
  EXPECT_EQ(poly::Getc(p), pMinusOne);
  poly::Kill(p);
}

TEST_F(Pipes, ANewBufferHoldsZeroBytesFromPositionZero) {
  EXPECT_EQ(pVal(poly::GetPos(pipe_)), 0);
  std::string bytes;
  for (int i = 0; i < 16; ++i) bytes += std::to_string(pVal(poly::Getc(pipe_)));
  EXPECT_EQ(bytes, std::string(16, '0'));
  EXPECT_EQ(poly::Getc(pipe_), pMinusOne);
}

// Threads, semaphores and pipes have Kill routines of their own, and a pipe's streams are
// permanent: however long nobody uses them, the collector takes none of them, and the pipe
// still carries bytes through its streams afterwards.
TEST(KernelLifetimes, TheCollectorTakesNoThreadSemaphorePipeOrPipeStream) {
  installAll();
  object t = poly::New(Thread, 4), s = poly::New(Sema4, 2), p = poly::New(Pipe, 8);
  object rd = poly::GetRd(p), wr = poly::GetWr(p);
  collectUnused();
  for (int i = 0; i < 2000; ++i) poly::New(LInt, i);  // creations that each run a collector step
  collectUnused();
  for (object h : {t, s, p, rd, wr}) EXPECT_TRUE(pIsInstance(h));
  EXPECT_EQ(pVal(poly::Query(s)), 2);
  poly::SetPos(wr, 0);
  poly::Puts(wr, "kept");
  poly::SetPos(rd, 0);
  char text[8] = {};
  EXPECT_EQ(poly::Gets(rd, text, 5), pObj(text));
  EXPECT_EQ(std::string(text), "kept");
  EXPECT_EQ(poly::Kill(p), p);
  for (object h : {p, rd, wr}) EXPECT_FALSE(pIsInstance(h)) << "the pipe's Kill takes its streams";
  poly::Kill(s);
  poly::Kill(pMinusOne, t);
}

}  // namespace
