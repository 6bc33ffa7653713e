// The demonstration's ways out: a second stop request, a file-size limit, a trace into a FIFO.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/demo/passlog.h"

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

const std::string fileStart = "\n\nHello World!\n\n HIT ANY KEY TO CONTINUE  \n";

// What a run is given: its arguments, standard output and error (-1 for
// /dev/null), and what runs in the child before the program (limits).
struct Setup {
  std::vector<std::string> args = {};
  int out = -1;
  int err = -1;
  std::function<void()> before = [] {};
};

// polytest in a process group of its own (as under `timeout`), standard
// input /dev/null.
pid_t spawnPolytest(const Setup& s) {
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(s.out >= 0 ? s.out : devnull, 1);
    dup2(s.err >= 0 ? s.err : devnull, 2);
    s.before();
    std::vector<char*> argv{const_cast<char*>("polytest")};
    for (const std::string& a : s.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(POLYTEST_PATH, argv.data());
    _exit(127);
  }
  setpgid(pid, pid);  // so that a signal to the group cannot come before the group
  return pid;
}

// The exit status when the process ends within `limit` (1000 + the signal
// when a signal ended it), -1 while it still runs.
int statusWithin(pid_t pid, milliseconds limit) {
  auto end = steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (steady_clock::now() >= end) return -1;
    std::this_thread::sleep_for(1ms);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

// The same, but a process still running then is killed (and the answer is -1).
int exitWithin(pid_t pid, milliseconds limit) {
  int status = statusWithin(pid, limit);
  if (status == -1) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  return status;
}

std::string readAll(int fd) {
  std::string text;
  char buf[1 << 16];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
    text.append(buf, static_cast<std::size_t>(n));
  return text;
}

std::string fileText(int fd) {
  lseek(fd, 0, SEEK_SET);
  return readAll(fd);
}

// An unnamed file that goes when its descriptor closes.
int tempFile() {
  char path[] = "/tmp/polytest-leave-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) std::abort();
  unlink(path);
  return fd;
}

// Blocks until the file behind `fd` holds at least `bytes`, for at most 10 s.
void awaitSize(int fd, off_t bytes) {
  auto end = steady_clock::now() + 10s;
  struct stat st = {};
  while (fstat(fd, &st) == 0 && st.st_size < bytes && steady_clock::now() < end)
    std::this_thread::sleep_for(1ms);
}

// The greeting, then passes (none when stopped at the key wait), none
// malformed; `whole`: ending right after the greeting or a pass.
::testing::AssertionResult passesIn(const std::string& out, bool whole) {
  if (out.compare(0, fileStart.size(), fileStart) != 0)
    return ::testing::AssertionFailure() << "no greeting: " << out.substr(0, 60);
  PassLog log = parsePasses(out.substr(fileStart.size()));
  if (!log.error.empty()) return ::testing::AssertionFailure() << log.error;
  if (whole && !log.lastComplete)
    return ::testing::AssertionFailure()
           << "ends inside a pass: " << out.substr(out.size() < 60 ? 0 : out.size() - 60);
  return ::testing::AssertionSuccess();
}

// Two requests: `timeout` signals the program and then its group; a person
// presses Ctrl-C twice. Sent back to back, or apart.
struct Requests {
  const char* name;
  int status;  // 128 + the signal taken first
  std::function<void(pid_t)> first;
  std::function<void(pid_t)> second;
  void send(pid_t p, milliseconds between = 0ms) const {
    first(p);
    std::this_thread::sleep_for(between);
    second(p);
  }
};
const Requests twoRequests[] = {
    {"two SIGTERMs", 128 + SIGTERM, [](pid_t p) { kill(p, SIGTERM); },
     [](pid_t p) { kill(p, SIGTERM); }},
    {"SIGTERM to the program, then to its group", 128 + SIGTERM, [](pid_t p) { kill(p, SIGTERM); },
     [](pid_t p) { kill(-p, SIGTERM); }},
    // Pending together, the lower number is taken first: HUP before INT.
    {"SIGHUP, then SIGINT", 128 + SIGHUP, [](pid_t p) { kill(p, SIGHUP); },
     [](pid_t p) { kill(p, SIGINT); }},
};

// A file takes all that is buffered: a second request still leaves every
// pass whole, wherever in a flush of the buffer it comes. Many runs, each
// stopped at another point of its output.
TEST(SecondRequest, AFileStillEndsOnAWholePass) {
  for (const Requests& r : twoRequests) {
    for (int run = 0; run < 12; ++run) {
      int out = tempFile();
      pid_t pid = spawnPolytest({.out = out});
      awaitSize(out, 1 + run * 23000);
      r.send(pid);
      EXPECT_EQ(exitWithin(pid, 5s), r.status) << r.name << ", run " << run;
      EXPECT_TRUE(passesIn(fileText(out), true)) << r.name << ", run " << run;
      close(out);
    }
  }
}

// A pipe that is read can take it too: the reader gets every pass whole.
// The reader drains it on a thread of its own, and the pipe has room for
// far more than a pass, so that a reader held off the processor for a
// moment under load does not leave it full when the requests come: a full
// pipe is output that cannot move, and the program rightly leaves at once.
TEST(SecondRequest, APipeThatIsReadStillEndsOnAWholePass) {
  for (const Requests& r : twoRequests) {
    for (int run = 0; run < 4; ++run) {
      int fds[2];
      ASSERT_EQ(pipe(fds), 0);
      fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
      pid_t pid = spawnPolytest({.out = fds[1]});
      close(fds[1]);
      std::string out;
      std::atomic<std::size_t> got{0};
      std::thread reader([&] {
        char buf[1 << 16];
        for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) {
          out.append(buf, static_cast<std::size_t>(n));
          got = out.size();
        }
      });
      auto until = steady_clock::now() + 10s;
      while (got < 100000u + run * 50000u && steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
      r.send(pid);
      int status = exitWithin(pid, 5s);
      reader.join();  // the end of the data once the program is gone
      close(fds[0]);
      EXPECT_EQ(status, r.status) << r.name << ", run " << run;
      EXPECT_TRUE(passesIn(out, true)) << r.name << ", run " << run;
    }
  }
}

// Standard output a pipe that nobody reads, filled until the program waits
// in its write.
struct BlockedPipe {
  int fds[2];
  pid_t pid;
  BlockedPipe() {
    if (pipe(fds) != 0) std::abort();
    pid = spawnPolytest({.out = fds[1]});
    close(fds[1]);
    int full = fcntl(fds[0], F_GETPIPE_SZ) - 4096;
    auto until = steady_clock::now() + 30s;
    for (int held = 0; held < full && steady_clock::now() < until;) {
      std::this_thread::sleep_for(5ms);
      ioctl(fds[0], FIONREAD, &held);
    }
  }
  ~BlockedPipe() { close(fds[0]); }
};

// The two apart: the same signal sent twice before the first is taken is
// one request to the kernel.
TEST(SecondRequest, AnOutputThatCannotMoveEndsAtOnce) {
  for (const Requests& r : twoRequests) {
    BlockedPipe b;
    r.send(b.pid, 100ms);
    EXPECT_EQ(exitWithin(b.pid, 1s), r.status) << r.name;
  }
}

// With standard output written out, what the exit still waits for (here
// the statistics, into a full pipe) does not hold a second request up.
TEST(SecondRequest, OnceTheOutputIsWrittenOutItEndsAtOnce) {
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  fcntl(err[1], F_SETPIPE_SZ, static_cast<int>(sysconf(_SC_PAGESIZE)));
  fcntl(err[1], F_SETFL, O_NONBLOCK);
  std::string fill(static_cast<std::size_t>(fcntl(err[1], F_GETPIPE_SZ)), 'x');
  ASSERT_EQ(write(err[1], fill.data(), fill.size()), static_cast<ssize_t>(fill.size()));
  fcntl(err[1], F_SETFL, 0);
  int out = tempFile();
  pid_t pid = spawnPolytest({.args = {"--stats"}, .out = out, .err = err[1]});
  close(err[1]);
  awaitSize(out, 100000);
  kill(pid, SIGTERM);
  EXPECT_EQ(statusWithin(pid, 300ms), -1) << "the statistics were not waited for";
  EXPECT_TRUE(passesIn(fileText(out), true));
  auto start = steady_clock::now();
  kill(pid, SIGTERM);
  EXPECT_EQ(exitWithin(pid, 5s), 128 + SIGTERM);
  EXPECT_LT(steady_clock::now() - start, 1s);  // well within the grace
  close(err[0]);
  close(out);
}

// Past a file-size limit the output fails as any other does: the cause on
// standard error, status 1, and every pass before the limit as it was.
// SIGXFSZ is left at its default action: the program itself keeps it from
// ending the run.
TEST(FileSizeLimit, IsAFailedOutput) {
  for (rlim_t limit : {rlim_t{10}, rlim_t{300000}}) {
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    int out = tempFile();
    pid_t pid = spawnPolytest({.out = out, .err = err[1], .before = [limit] {
                                 signal(SIGXFSZ, SIG_DFL);
                                 rlimit l = {limit, limit};
                                 setrlimit(RLIMIT_FSIZE, &l);
                               }});
    close(err[1]);
    EXPECT_EQ(exitWithin(pid, 10s), 1) << limit;
    EXPECT_EQ(readAll(err[0]), "polytest: standard output: File too large\n") << limit;
    std::string text = fileText(out);
    EXPECT_EQ(text.size(), limit);
    if (limit < fileStart.size())
      EXPECT_EQ(text, fileStart.substr(0, limit));
    else
      EXPECT_TRUE(passesIn(text, false)) << limit;
    close(err[0]);
    close(out);
  }
}

// A trace that cannot be written is refused at the start, at once: a FIFO
// that nobody reads is not waited for, and a file-size limit is not a
// SIGXFSZ.
TEST(TraceFile, ThatCannotBeWrittenIsRefusedAtOnce) {
  char dir[] = "/tmp/polytest-fifo-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string fifo = std::string(dir) + "/trace";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string file = std::string(dir) + "/trace.json";
  struct Case {
    const char* name;
    std::string path;
    std::function<void()> before;
    const char* cause;
  } cases[] = {
      {"a FIFO nobody reads", fifo, [] {}, "no process reads the FIFO"},
      {"a file past its size limit", file,
       [] {
         rlimit l = {100, 100};
         setrlimit(RLIMIT_FSIZE, &l);
       },
       "File too large"},
      {"a folder", dir, [] {}, "Is a directory"},
  };
  for (const Case& c : cases) {
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    int out = tempFile();
    pid_t pid =
        spawnPolytest({.args = {"--trace", c.path}, .out = out, .err = err[1], .before = c.before});
    close(err[1]);
    EXPECT_EQ(exitWithin(pid, 5s), 2) << c.name;
    EXPECT_EQ(readAll(err[0]),
              "polytest: cannot write the trace to " + c.path + ": " + c.cause + "\n")
        << c.name;
    EXPECT_EQ(fileText(out), "") << c.name;
    close(err[0]);
    close(out);
  }
  unlink(file.c_str());
  unlink(fifo.c_str());
  rmdir(dir);
}

}  // namespace
