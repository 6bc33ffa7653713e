// The demo's --trace and --stats: standard output unchanged to the byte, the statistics and the
// trace.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/json.h"

namespace {

struct DemoRun {
  std::string out;  // standard output up to the marker
  std::string err;
  int status = -1;
};

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs polytest with `args`, standard input /dev/null, until its output
// holds `marker`; then stops it with SIGTERM.
DemoRun runUntil(std::vector<std::string> args, const std::string& marker) {
  char errPath[] = "/tmp/polytest-err-XXXXXX";
  int errFd = mkstemp(errPath);
  int out[2];
  if (errFd < 0 || pipe(out) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    dup2(out[1], 1);
    dup2(errFd, 2);
    close(out[0]);
    std::vector<char*> argv{const_cast<char*>("polytest")};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(POLYTEST_PATH, argv.data());
    _exit(127);
  }
  close(out[1]);
  close(errFd);
  DemoRun r;
  char buffer[1 << 16];
  bool stopped = false;
  for (;;) {
    ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    r.out.append(buffer, static_cast<std::size_t>(n));
    if (!stopped && r.out.find(marker) != std::string::npos) {
      kill(pid, SIGTERM);
      stopped = true;
    }
  }
  close(out[0]);
  waitpid(pid, &r.status, 0);
  r.out = r.out.substr(0, r.out.find(marker));
  r.err = slurp(errPath);
  unlink(errPath);
  return r;
}

const std::string marker = "\nPass number: 3001 ";

TEST(DemoObserve, StandardOutputIsTheSameWithAndWithoutTheFlags) {
  char tracePath[] = "/tmp/polytest-trace-XXXXXX";
  close(mkstemp(tracePath));
  DemoRun plain = runUntil({}, marker);
  DemoRun flagged = runUntil({"--stats", "--trace", tracePath}, marker);
  ASSERT_NE(plain.out.find("Pass number: 3000 "), std::string::npos);
  EXPECT_TRUE(plain.out == flagged.out) << "outputs differ";
  EXPECT_EQ(plain.err, "");
  EXPECT_TRUE(WIFEXITED(flagged.status) && WEXITSTATUS(flagged.status) == 128 + SIGTERM);

  // The statistics and the task list, on standard error as it stopped.
  for (const char* text : {"Object statistics\n", "  collector steps ", "Heap statistics\n",
                           "  lowest free ", "slot  state    priority  switched in  stack used\n",
                           "   1  ready           2            0", "   4  free            -"})
    EXPECT_NE(flagged.err.find(text), std::string::npos) << text << "\n" << flagged.err;
  bool oneRuns = flagged.err.find("   2  running         1") != std::string::npos ||
                 flagged.err.find("   3  running         1") != std::string::npos;
  EXPECT_TRUE(oneRuns) << flagged.err;

  // The trace: JSON with both workers' tracks, the collector and the counters.
  std::string error;
  Json j = parseJson(slurp(tracePath), &error);
  unlink(tracePath);
  ASSERT_EQ(error, "");
  int running[8] = {}, steps = 0, counters = 0, locks = 0, blockedOrWoken = 0;
  for (const Json& e : j["traceEvents"].items) {
    int tid = static_cast<int>(e["tid"].n);
    if (e["name"].s == "running" && tid >= 0 && tid < 8) ++running[tid];
    steps += e["name"].s == "collector step";
    counters += e["ph"].s == "C";
    if (e["name"].s == "Wait" || e["name"].s == "Signal") {
      ++locks;
      blockedOrWoken += e["args"][e["name"].s == "Wait" ? "blocks" : "wakes"].n != 0;
    }
  }
  // Each worker gives a pipe back before it pauses: no Wait ever finds one taken.
  EXPECT_GT(locks, 0);
  EXPECT_EQ(blockedOrWoken, 0);
  EXPECT_GT(running[2], 0);
  EXPECT_GT(running[3], 0);
  EXPECT_EQ(running[1], 0);  // safety never gets its turn: the workers are more urgent
  EXPECT_GT(steps, 0);
  EXPECT_GT(counters, 0);
  EXPECT_GT(j["otherData"]["droppedEvents"].n, 0);  // 3000 passes overflow the buffer
}

TEST(DemoObserve, AnUnknownArgumentGetsTheUsage) {
  DemoRun r = runUntil({"--bogus"}, marker);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "usage: polytest [--trace FILE] [--stats]\n");
  EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 2);
  r = runUntil({"--trace"}, marker);
  EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 2);
}

TEST(DemoObserve, ATraceThatCannotBeWrittenIsRefusedAtTheStart) {
  DemoRun r = runUntil({"--trace", "/nonexistent/dir/run.json"}, marker);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(
      r.err,
      "polytest: cannot write the trace to /nonexistent/dir/run.json: No such file or directory\n");
  EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 2);
}

}  // namespace
