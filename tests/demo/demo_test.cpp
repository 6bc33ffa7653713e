// The whole demonstration: passes on a terminal and in a file, and stopping it from outside.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "demo/tasks.h"
#include "tests/demo/passlog.h"
#include "tests/support/pty.h"

namespace {

using namespace std::chrono_literals;

const std::string screenStart = "\r\n\r\nHello World!\r\n\r\n HIT ANY KEY TO CONTINUE  \r\n";
const std::string fileStart = "\n\nHello World!\n\n HIT ANY KEY TO CONTINUE  \n";

// The 30000-byte block as the free figure shows it: the block and its
// bookkeeping, in 16-byte paragraphs.
constexpr long blockParagraphs = (30000 + 16) / 16;
// What the pass's own strings and integers may move the figure by.
constexpr long churn = 150;

[[noreturn]] void runPolytest() {
  execl(POLYTEST_PATH, "polytest", static_cast<char*>(nullptr));
  _exit(127);
}

long change(const PassLog& log, int from, int to) {
  return static_cast<long>(log.mem[to - 1]) - static_cast<long>(log.mem[from - 1]);
}

TEST(Demo, OnATerminalPassesCountUpWithRemindersAndTheBlockShows) {
  PtyChild c(runPolytest);
  ASSERT_TRUE(c.readUntil("CONTINUE  \r\n"));
  EXPECT_EQ(c.out, screenStart);
  ASSERT_TRUE(c.inKeyMode());  // a key typed before that would be echoed
  c.type(" ");
  ASSERT_TRUE(c.readUntil("\r\nPass number: 3001 ", 30000));
  std::string passes = c.out.substr(screenStart.size());
  passes = passes.substr(0, passes.find("\r\nPass number: 3001 "));

  PassLog log = parsePasses(passes);
  EXPECT_EQ(log.error, "");
  EXPECT_TRUE(log.lastComplete);
  ASSERT_EQ(log.mem.size(), 3000u);
  EXPECT_NEAR(change(log, 180, 181), -blockParagraphs, churn);  // taken in pass 180
  EXPECT_NEAR(change(log, 270, 271), blockParagraphs, churn);   // given back in pass 270
  EXPECT_NEAR(change(log, 90, 91), 0, churn);                   // pass 90 gives nothing back
  EXPECT_NEAR(change(log, 360, 361), -blockParagraphs, churn);

  // Go on reading, as a terminal would: the program writes out what it has
  // before it leaves.
  kill(c.pid(), SIGINT);
  ASSERT_TRUE(c.finishReading());
  EXPECT_TRUE(WIFEXITED(c.status()) && WEXITSTATUS(c.status()) == 130) << c.status();
  EXPECT_TRUE(c.sameAsBefore());
}

TEST(Demo, StoppedWhileWritingToAFileItLeavesEveryPassComplete) {
  char path[] = "/tmp/polytest-out-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  pid_t pid = fork();
  if (pid == 0) {
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    dup2(fd, 1);
    runPolytest();
  }
  close(fd);
  std::this_thread::sleep_for(1500ms);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  unlink(path);

  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 143) << status;
  std::string out = text.str();
  ASSERT_EQ(out.compare(0, fileStart.size(), fileStart), 0);
  PassLog log = parsePasses(out.substr(fileStart.size()));
  EXPECT_EQ(log.error, "");
  EXPECT_TRUE(log.lastComplete);
  EXPECT_GT(log.mem.size(), 1000u);
}

// polytest with standard input /dev/null and output into a pipe, read until
// the pass after `last` begins; then it is stopped. Answers the passes up to
// `last`, or what came when the output does not start with the greeting.
std::string passesUpTo(int last) {
  int out[2];
  if (pipe(out) != 0) std::abort();
  pid_t pid = fork();
  if (pid == 0) {
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    dup2(out[1], 1);
    close(out[0]);
    runPolytest();
  }
  close(out[1]);
  const std::string end = "\nPass number: " + std::to_string(last + 1) + " ";
  std::string text;
  char buf[1 << 16];
  for (ssize_t n; text.find(end) == std::string::npos && (n = read(out[0], buf, sizeof buf)) > 0;)
    text.append(buf, static_cast<std::size_t>(n));
  kill(pid, SIGTERM);
  while (read(out[0], buf, sizeof buf) > 0) {
  }
  close(out[0]);
  waitpid(pid, nullptr, 0);
  if (text.compare(0, fileStart.size(), fileStart) != 0) return text;
  return text.substr(fileStart.size(), text.find(end) - fileStart.size());
}

// Only taskone's even passes hold the block: taken in every pass that is a
// multiple of 180, after its figure, and given back 90 passes later at the
// same point (never in pass 90). No other pass moves the figure by a block.
TEST(Demo, TheBlockComesAndGoesOnItsPeriodAndOnlyThen) {
  constexpr int last = 20000;
  PassLog log = parsePasses(passesUpTo(last));
  ASSERT_EQ(log.error, "");
  ASSERT_EQ(log.mem.size(), static_cast<std::size_t>(last));
  int wrong = 0;
  for (int n = 1; n < last && wrong < 5; ++n) {
    long expected = n % 180 == 0               ? -blockParagraphs
                    : n % 180 == 90 && n > 100 ? blockParagraphs
                                               : 0;
    long got = change(log, n, n + 1);
    if (got < expected - churn || got > expected + churn) {
      ++wrong;
      ADD_FAILURE() << "from pass " << n << " to " << n + 1 << ": " << got << ", expected about "
                    << expected;
    }
  }
}

// The counter is a 32-bit number: the pass after the largest one is the
// smallest, not an overflow (evaluated here at compile time, where an
// overflow would not build).
TEST(Demo, TheCounterGoesOnInThirtyTwoBits) {
  static_assert(demo::nextNumber(INT32_MAX) == INT32_MIN);
  static_assert(demo::nextNumber(-1) == 0);
  EXPECT_EQ(demo::nextNumber(1), 2);
}

TEST(PassLog, FindsGapsRepeatsMissingRemindersAndCutEnds) {
  auto pass = [](int n) {
    std::string s =
        "\nPass number: " + std::to_string(n) + "      mem left: 3f0a Paragraphs.    !!!";
    return n % 1000 == 0 ? s + "\nStill Here !!!!" : s;
  };
  std::string good;
  for (int n = 1; n <= 1001; ++n) good += pass(n);
  EXPECT_EQ(parsePasses(good).error, "");
  EXPECT_EQ(parsePasses(good).mem.size(), 1001u);
  EXPECT_TRUE(parsePasses(good).lastComplete);

  std::string cut = good + pass(1002).substr(0, 20);
  EXPECT_EQ(parsePasses(cut).error, "");
  EXPECT_FALSE(parsePasses(cut).lastComplete);

  std::string gap = pass(1) + pass(3) + pass(4);
  EXPECT_NE(parsePasses(gap).error, "");
  std::string repeat = pass(1) + pass(1) + pass(2);
  EXPECT_NE(parsePasses(repeat).error, "");
  std::string noReminder;
  for (int n = 1; n <= 1002; ++n) noReminder += n == 1000 ? pass(999 + 1).substr(0, 56) : pass(n);
  EXPECT_NE(parsePasses(noReminder).error, "");
}

}  // namespace
