// The demonstration under bad conditions: output blocked, failing or closed; stop signals ignored.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "platform/stop.h"
#include "tests/demo/passlog.h"

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

const std::string fileStart = "\n\nHello World!\n\n HIT ANY KEY TO CONTINUE  \n";

// polytest with standard input /dev/null, standard output `out` (closed when
// -1) and standard error into `err` when given; `before` runs in the child
// first, and what it sets (limits, ignored signals) the program inherits.
pid_t spawnPolytest(
    int out, int err, const std::function<void()>& before = [] {}) {
  pid_t pid = fork();
  if (pid == 0) {
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    if (out >= 0)
      dup2(out, 1);
    else
      close(1);
    if (err >= 0) dup2(err, 2);
    before();
    execl(POLYTEST_PATH, "polytest", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// The exit status when the process ends within `limit`; otherwise it is
// killed and the answer is -1.
int exitWithin(pid_t pid, milliseconds limit) {
  auto end = steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (steady_clock::now() >= end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(5ms);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

std::string readAll(int fd) {
  std::string text;
  char buf[1 << 16];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
    text.append(buf, static_cast<std::size_t>(n));
  return text;
}

// Standard output a pipe that nobody reads, filled until nothing more goes
// in: the program sits in a write that cannot complete.
struct BlockedOutput {
  int fds[2];
  pid_t pid;
  BlockedOutput() {
    if (pipe(fds) != 0) std::abort();
    pid = spawnPolytest(fds[1], -1);
    close(fds[1]);
    // Blocked means the pipe is full, but for what its page-sized buffers
    // cannot take of a 64 KiB write: a slow start on a loaded machine can
    // leave its content unchanged for a while without the writer waiting.
    int full = fcntl(fds[0], F_GETPIPE_SZ) - 4096;
    auto until = std::chrono::steady_clock::now() + 30s;
    for (int held = 0; held < full && std::chrono::steady_clock::now() < until;) {
      std::this_thread::sleep_for(5ms);
      ioctl(fds[0], FIONREAD, &held);
    }
  }
  ~BlockedOutput() { close(fds[0]); }
};

TEST(BlockedOutput, TheFirstRequestStillLeavesWithNothingLostOnceOutputMoves) {
  BlockedOutput b;
  kill(b.pid, SIGTERM);
  std::this_thread::sleep_for(200ms);
  std::string out = readAll(b.fds[0]);
  EXPECT_EQ(exitWithin(b.pid, 5s), 128 + SIGTERM);
  ASSERT_EQ(out.compare(0, fileStart.size(), fileStart), 0);
  PassLog log = parsePasses(out.substr(fileStart.size()));
  EXPECT_EQ(log.error, "");
  EXPECT_TRUE(log.lastComplete);
  EXPECT_GT(log.mem.size(), 100u);
}

TEST(BlockedOutput, ASecondRequestEndsItAtOnce) {
  for (int second : {SIGTERM, SIGINT, SIGHUP}) {
    BlockedOutput b;
    kill(b.pid, SIGINT);
    std::this_thread::sleep_for(100ms);
    kill(b.pid, second);
    EXPECT_EQ(exitWithin(b.pid, 1s), 128 + SIGINT) << second;
  }
}

TEST(BlockedOutput, AFirstRequestAloneEndsItAfterTheGrace) {
  BlockedOutput b;
  auto start = steady_clock::now();
  kill(b.pid, SIGHUP);
  EXPECT_EQ(exitWithin(b.pid, seconds(stopGraceSeconds + 5)), 128 + SIGHUP);
  EXPECT_GE(steady_clock::now() - start, seconds(stopGraceSeconds) - 100ms);
}

// A stop signal ignored when the program starts (nohup, a script's
// background job) stays ignored; the others still stop it.
TEST(IgnoredSignals, StayIgnored) {
  for (int sig : {SIGHUP, SIGINT}) {
    int devnull = open("/dev/null", O_WRONLY);
    pid_t pid = spawnPolytest(devnull, -1, [sig] { signal(sig, SIG_IGN); });
    close(devnull);
    std::this_thread::sleep_for(200ms);
    kill(pid, sig);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "ended by the ignored signal " << sig;
    kill(pid, SIGTERM);
    EXPECT_EQ(exitWithin(pid, 5s), 128 + SIGTERM) << sig;
  }
}

// The grace's timer is the program's own only once a stop is pending.
TEST(IgnoredSignals, AnAlarmBeforeAnyRequestKeepsItsOwnAction) {
  int devnull = open("/dev/null", O_WRONLY);
  pid_t pid = spawnPolytest(devnull, -1);
  close(devnull);
  std::this_thread::sleep_for(200ms);
  kill(pid, SIGALRM);
  EXPECT_EQ(exitWithin(pid, 5s), 1000 + SIGALRM);
}

// Output that cannot be written: one line on standard error naming the
// cause, and status 1, whether it fails with the greeting or later on.
TEST(FailingOutput, NamesTheCauseAndLeavesWithStatusOne) {
  struct Case {
    const char* name;
    std::function<int()> open;     // standard output, -1 for closed
    std::function<void()> before;  // in the child, before the program
    std::string text;
  } cases[] = {
      {"full device", [] { return ::open("/dev/full", O_WRONLY); }, [] {},
       "polytest: standard output: No space left on device\n"},
      {"closed", [] { return -1; }, [] {}, "polytest: standard output: Bad file descriptor\n"},
      {"file size limit",
       [] {
         char path[] = "/tmp/polytest-limit-XXXXXX";
         int fd = mkstemp(path);
         unlink(path);
         return fd;
       },
       [] {
         signal(SIGXFSZ, SIG_IGN);
         rlimit limit = {300000, 300000};
         setrlimit(RLIMIT_FSIZE, &limit);
       },
       "polytest: standard output: File too large\n"},
      {"pipe closed, SIGPIPE ignored",
       [] {
         int fds[2];
         if (pipe(fds) != 0) std::abort();
         close(fds[0]);
         return fds[1];
       },
       [] { signal(SIGPIPE, SIG_IGN); }, "polytest: standard output: Broken pipe\n"},
  };
  for (const Case& c : cases) {
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    int out = c.open();
    pid_t pid = spawnPolytest(out, err[1], c.before);
    if (out >= 0) close(out);
    close(err[1]);
    EXPECT_EQ(exitWithin(pid, 10s), 1) << c.name;
    EXPECT_EQ(readAll(err[0]), c.text) << c.name;
    close(err[0]);
  }
}

}  // namespace
