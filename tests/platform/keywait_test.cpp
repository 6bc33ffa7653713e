// The key wait: on a terminal, in key mode without spinning, restored on every way out; elsewhere
// at once.
#include "platform/keywait.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "platform/stop.h"
#include "tests/support/child.h"
#include "tests/support/pty.h"

namespace {

using namespace std::chrono_literals;

TEST(KeyWaitOnATerminal, AnyKeyEndsItUnechoedAndUnreadWithoutUsingTheProcessor) {
  PtyChild c([] {
    keyWait();
    std::fputs("back\n", stdout);
    std::fflush(stdout);
    char line[16] = {};
    _exit(read(0, line, sizeof line - 1) > 0 && line[0] == 'z' ? 0 : 1);
  });
  ASSERT_TRUE(c.inKeyMode());
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(c.running());
  c.type("z");
  ASSERT_TRUE(c.readUntil("back\r\n"));
  EXPECT_EQ(c.out, "back\r\n");  // the key was not echoed
  EXPECT_TRUE(c.sameAsBefore());
  c.type("\n");
  ASSERT_TRUE(c.finish());
  EXPECT_TRUE(WIFEXITED(c.status()) && WEXITSTATUS(c.status()) == 0) << "the key was read away";
  EXPECT_LT(c.cpuMs(), 100);
}

TEST(KeyWaitOnATerminal, AKeyTypedBeforehandEndsItAtOnce) {
  PtyChild c([] {
    std::this_thread::sleep_for(200ms);  // the key arrives first, in line mode
    keyWait();
  });
  c.type("k");
  ASSERT_TRUE(c.finish());
  EXPECT_TRUE(WIFEXITED(c.status()) && WEXITSTATUS(c.status()) == 0);
  EXPECT_TRUE(c.sameAsBefore());
}

TEST(KeyWaitOnATerminal, AFatalSignalRestoresTheTerminalAndStillEndsTheProcess) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGUSR1}) {
    PtyChild c([] {
      keyWait();
      _exit(5);
    });
    ASSERT_TRUE(c.inKeyMode());
    kill(c.pid(), sig);
    ASSERT_TRUE(c.finish());
    EXPECT_TRUE(WIFSIGNALED(c.status()) && WTERMSIG(c.status()) == sig) << sig;
    EXPECT_TRUE(c.sameAsBefore()) << sig;
  }
}

TEST(KeyWaitOnATerminal, AnExitDuringTheWaitRestoresTheTerminal) {
  PtyChild c([] {
    std::signal(SIGUSR2, [](int) { std::exit(3); });
    keyWait();
    _exit(5);
  });
  ASSERT_TRUE(c.inKeyMode());
  kill(c.pid(), SIGUSR2);
  ASSERT_TRUE(c.finish());
  EXPECT_TRUE(WIFEXITED(c.status()) && WEXITSTATUS(c.status()) == 3);
  EXPECT_TRUE(c.sameAsBefore());
}

TEST(KeyWaitOnATerminal, AStopRequestEndsTheWait) {
  PtyChild c([] {
    stopInstall();
    keyWait();
    _exit(stopRequested());
  });
  ASSERT_TRUE(c.inKeyMode());
  kill(c.pid(), SIGINT);
  ASSERT_TRUE(c.finish());
  EXPECT_TRUE(WIFEXITED(c.status()) && WEXITSTATUS(c.status()) == SIGINT);
  EXPECT_TRUE(c.sameAsBefore());
}

// A child whose standard input is the reading end of a pipe the test holds.
struct PipeChild {
  int fds[2];
  pid_t pid;
  PipeChild() {
    if (pipe(fds) != 0) std::abort();
    pid = fork();
    if (pid == 0) {
      dup2(fds[0], 0);
      close(fds[1]);
      keyWait();
      char c = 0;
      _exit(read(0, &c, 1) == 1 ? c : 0);  // what waited is still there
    }
    close(fds[0]);
  }
  bool running() { return waitpid(pid, &status, WNOHANG) == 0; }
  int code() {
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int status = 0;
};

TEST(KeyWaitElsewhere, EndOfInputGoesStraightOn) {
  ChildResult r = runChild([] {  // standard input is /dev/null
    keyWait();
    std::fputs("on", stdout);
  });
  EXPECT_CHILD_PASSED(r);
  EXPECT_EQ(r.out, "on");
  PipeChild closed;
  close(closed.fds[1]);
  EXPECT_EQ(closed.code(), 0);
}

TEST(KeyWaitElsewhere, APipeWaitsForInputAndLeavesItUnread) {
  PipeChild c;
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(c.running());
  ASSERT_EQ(write(c.fds[1], "x", 1), 1);
  EXPECT_EQ(c.code(), 'x');
  close(c.fds[1]);
}

}  // namespace
