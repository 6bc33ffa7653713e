// The key wait: on a terminal, in key mode without spinning, restored on every way out; elsewhere
// at once.
#include "platform/keywait.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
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

// A job-control shell in miniature on the terminal: the key wait runs as a
// job in a process group of its own, in the foreground, as a shell starts
// one. When the job stops, the shell takes the terminal back, says
// "stopped", reads a line (which needs the terminal's own modes: canonical,
// echoing) and then, as `fg`, gives the terminal back and continues the job.
void miniShell() {
  signal(SIGTTOU, SIG_IGN);
  pid_t job = fork();
  if (job == 0) {
    setpgid(0, 0);
    signal(SIGTTOU, SIG_DFL);
    while (tcgetpgrp(0) != getpgrp()) std::this_thread::sleep_for(1ms);
    keyWait();
    _exit(7);
  }
  setpgid(job, job);
  tcsetpgrp(0, job);
  int status = 0;
  waitpid(job, &status, WUNTRACED);
  if (!WIFSTOPPED(status)) _exit(1);
  tcsetpgrp(0, getpgrp());
  std::fputs("stopped\n", stdout);
  std::fflush(stdout);
  char line[16] = {};
  if (read(0, line, sizeof line) != 3 || std::string(line) != "fg\n") _exit(2);
  tcsetpgrp(0, job);
  kill(-job, SIGCONT);
  waitpid(job, &status, 0);
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 3);
}

TEST(KeyWaitOnATerminal, StoppedItGivesTheTerminalBackAndContinuedItIsInKeyModeAgain) {
  PtyChild c(miniShell);
  ASSERT_TRUE(c.inKeyMode());
  c.type("\x1a");  // Ctrl-Z
  ASSERT_TRUE(c.readUntil("stopped\r\n"));
  EXPECT_TRUE(c.sameAsBefore());
  c.type("fg\n");
  ASSERT_TRUE(c.readUntil("fg\r\n"));  // echoed, as the shell's line
  EXPECT_TRUE(c.inKeyMode());
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(c.running());  // the key wait goes on
  c.type("k");
  ASSERT_TRUE(c.finish());
  EXPECT_TRUE(WIFEXITED(c.status()) && WEXITSTATUS(c.status()) == 7) << c.status();
  EXPECT_TRUE(c.sameAsBefore());
}

// Stopped by a signal it cannot see (SIGSTOP), it is in key mode again when
// continued, whatever was done to the terminal in between.
TEST(KeyWaitOnATerminal, ContinuedAfterAnUnseenStopItIsInKeyModeAgain) {
  PtyChild c([] {
    keyWait();
    _exit(7);
  });
  ASSERT_TRUE(c.inKeyMode());
  kill(c.pid(), SIGSTOP);
  int status = 0;
  ASSERT_EQ(waitpid(c.pid(), &status, WUNTRACED), c.pid());
  ASSERT_TRUE(WIFSTOPPED(status));
  c.setModes(c.before());  // as a shell does when it takes the terminal back
  kill(c.pid(), SIGCONT);
  EXPECT_TRUE(c.inKeyMode());
  c.type("k");
  ASSERT_TRUE(c.finish());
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
