// The demonstration program's start: the greeting and prompt, and the wait for a key.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

// polytest with standard input `in` (an open descriptor) and output to a pipe.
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
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) r.out.append(buf, n);
  close(out[0]);
  waitpid(pid, &r.status, 0);
  return r;
}

bool exitedCleanly(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

TEST(Greeting, WithoutATerminalItGreetsPromptsAndGoesStraightOn) {
  int devnull = open("/dev/null", O_RDONLY);
  Output r = runWithInput(devnull);
  close(devnull);
  EXPECT_EQ(r.out, greeting + prompt);
  EXPECT_TRUE(exitedCleanly(r.status));

  int in[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(write(in[1], "x", 1), 1);
  r = runWithInput(in[0]);
  close(in[0]);
  close(in[1]);
  EXPECT_EQ(r.out, greeting + prompt);
  EXPECT_TRUE(exitedCleanly(r.status));
}

TEST(Greeting, OnATerminalItWaitsIdleForAKeyAndLeavesTheModesAsTheyWere) {
  PtyChild c(runPolytest);
  ASSERT_TRUE(c.readUntil("CONTINUE  \r\n"));
  EXPECT_EQ(c.out, "\r\n\r\nHello World!\r\n\r\n HIT ANY KEY TO CONTINUE  \r\n");
  ASSERT_TRUE(c.inKeyMode());
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(c.running());
  c.type("q");
  ASSERT_TRUE(c.finish());
  EXPECT_TRUE(exitedCleanly(c.status()));
  EXPECT_TRUE(c.sameAsBefore());
  EXPECT_LT(c.cpuMs(), 150);
}

TEST(Greeting, AKeyAlreadyWaitingLetsItGoOnAtOnce) {
  PtyChild c([] {
    std::this_thread::sleep_for(100ms);  // the key is typed first
    runPolytest();
  });
  c.type("k");
  ASSERT_TRUE(c.finish());
  EXPECT_TRUE(exitedCleanly(c.status()));
  ASSERT_TRUE(c.readUntil("CONTINUE  \r\n"));
  EXPECT_TRUE(c.sameAsBefore());
}

}  // namespace
