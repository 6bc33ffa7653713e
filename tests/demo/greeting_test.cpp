// The demonstration program's start: the greeting and prompt, and the wait for a key.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/child.h"
#include "tests/support/pty.h"

namespace {

using namespace std::chrono_literals;

const std::string greeting = "\n\nHello World!";
const std::string prompt = "\n\n HIT ANY KEY TO CONTINUE  \n";

[[noreturn]] void runPolytest() {
  execl(POLYTEST_PATH, "polytest", static_cast<char*>(nullptr));
  _exit(127);
}

// polytest with standard input `in` (an open descriptor) and output to a
// pipe, read until the first pass begins; then it is stopped with SIGTERM.
struct Output {
  std::string out;
  int status = 0;
};
Output runWithInput(int in) {
  int out[2];
  if (pipe(out) != 0) std::abort();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in, 0);
    dup2(out[1], 1);
    close(out[0]);
    runPolytest();
  }
  close(out[1]);
  Output r;
  char buf[256];
  const std::string firstPass = "\nPass number: 1 ";
  while (r.out.find(firstPass) == std::string::npos) {
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    r.out.append(buf, static_cast<std::size_t>(n));
  }
  kill(pid, SIGTERM);
  while (read(out[0], buf, sizeof buf) > 0) {
  }  // drain, so that the program can write out what it has before it leaves
  close(out[0]);
  waitpid(pid, &r.status, 0);
  return r;
}

bool exitedWith(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

// The processor time a running process has used so far, in milliseconds.
long cpuMsSoFar(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string field;
  long ticks = 0;
  for (int i = 1; i <= 15 && stat >> field; ++i)
    if (i == 14 || i == 15) ticks += std::stol(field);  // utime, stime
  return ticks * 1000 / sysconf(_SC_CLK_TCK);
}

TEST(Greeting, WithoutATerminalItGreetsPromptsAndGoesStraightOn) {
  const std::string expected = greeting + prompt + "\nPass number: 1 ";
  int devnull = open("/dev/null", O_RDONLY);
  Output r = runWithInput(devnull);
  close(devnull);
  EXPECT_EQ(r.out.substr(0, expected.size()), expected);
  EXPECT_TRUE(exitedWith(r.status, 128 + SIGTERM)) << r.status;

  int in[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(write(in[1], "x", 1), 1);
  r = runWithInput(in[0]);
  close(in[0]);
  close(in[1]);
  EXPECT_EQ(r.out.substr(0, expected.size()), expected);
  EXPECT_TRUE(exitedWith(r.status, 128 + SIGTERM)) << r.status;
}

// The key that lets it go on is never read: what stood waiting on standard
// input is still there for whoever reads it after the program.
TEST(Greeting, TheKeyIsLeftUnread) {
  const std::string expected = greeting + prompt + "\nPass number: 1 ";
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(write(in[1], "x", 1), 1);
  Output r = runWithInput(in[0]);
  EXPECT_EQ(r.out.substr(0, expected.size()), expected);
  int waiting = 0;
  ioctl(in[0], FIONREAD, &waiting);
  EXPECT_EQ(waiting, 1) << "the key was read from the pipe";
  close(in[0]);
  close(in[1]);

  // A file shares its offset with the program: it stays at the start.
  char path[] = "/tmp/polytest-key-XXXXXX";
  int file = mkstemp(path);
  ASSERT_GE(file, 0);
  unlink(path);
  ASSERT_EQ(write(file, "k\n", 2), 2);
  ASSERT_EQ(lseek(file, 0, SEEK_SET), 0);
  r = runWithInput(file);
  EXPECT_EQ(r.out.substr(0, expected.size()), expected);
  EXPECT_EQ(lseek(file, 0, SEEK_CUR), 0) << "the key was read from the file";
  close(file);
}

TEST(Greeting, OnATerminalItWaitsIdleForAKeyAndLeavesTheModesAsTheyWere) {
  PtyChild c(runPolytest);
  ASSERT_TRUE(c.readUntil("CONTINUE  \r\n"));
  EXPECT_EQ(c.out, "\r\n\r\nHello World!\r\n\r\n HIT ANY KEY TO CONTINUE  \r\n");
  ASSERT_TRUE(c.inKeyMode());
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(c.running());
  EXPECT_LT(cpuMsSoFar(c.pid()), 150);
  c.type("q");
  ASSERT_TRUE(c.readUntil("Pass number: 1 "));
  EXPECT_TRUE(c.sameAsBefore());  // restored as soon as the key was there
  kill(c.pid(), SIGINT);
  ASSERT_TRUE(c.finishReading());
  EXPECT_TRUE(exitedWith(c.status(), 128 + SIGINT)) << c.status();
  EXPECT_TRUE(c.sameAsBefore());
}

// The prompt has ended its line already: a stop during the key wait leaves
// the shell's prompt right below it, with no empty line between.
TEST(Greeting, StoppedDuringTheKeyWaitItAddsNoEmptyLine) {
  PtyChild c(runPolytest);
  ASSERT_TRUE(c.readUntil("CONTINUE  \r\n"));
  ASSERT_TRUE(c.inKeyMode());
  kill(c.pid(), SIGINT);
  ASSERT_TRUE(c.finishReading());
  c.readUntil(std::string(1, '\0'), 100);  // what is left after the end
  EXPECT_EQ(c.out, "\r\n\r\nHello World!\r\n\r\n HIT ANY KEY TO CONTINUE  \r\n");
  EXPECT_TRUE(exitedWith(c.status(), 128 + SIGINT)) << c.status();
  EXPECT_TRUE(c.sameAsBefore());
}

TEST(Greeting, AKeyAlreadyWaitingLetsItGoOnAtOnce) {
  PtyChild c([] {
    std::this_thread::sleep_for(100ms);  // the key is typed first
    runPolytest();
  });
  c.type("k");
  ASSERT_TRUE(c.readUntil("CONTINUE  \r\n"));
  ASSERT_TRUE(c.readUntil("Pass number: 1 "));
  EXPECT_TRUE(c.sameAsBefore());
  kill(c.pid(), SIGINT);
  ASSERT_TRUE(c.finishReading());
  EXPECT_TRUE(c.sameAsBefore());
}

}  // namespace
