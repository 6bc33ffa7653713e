// The task list and the kernel's trace: states, priorities, switch counts, stack high-water marks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "classes/stdstrm.h"
#include "mtask/tasklist.h"
#include "tests/mtask/kernel.h"
#include "tests/support/json.h"

namespace {

std::string row(std::int16_t slot) {
  TaskInfo i{};
  if (!TaskInfoOf(slot, &i)) return "none";
  return std::string(TaskStateName(i.state)) + " p" + std::to_string(i.priority) + " s" +
         std::to_string(i.switches);
}

object sem = nullptr;

void blocker() {  // slot 1, priority 0: runs first and blocks for good
  poly::Wait(sem, self(blocker));
}
void ender() {}  // slot 2: ends at once, its slot is free again
void looker() {  // slot 3: the running one
  std::string seen;
  for (std::int16_t k = 0; k <= 5; ++k) seen += std::to_string(k) + ":" + row(k) + " ";
  seen += "8:" + row(8) + "\n";
  StdStrm_Install();
  TaskListPut(poly::New(StdStrm, stdout));
  std::fflush(stdout);
  finish(seen);
}
void waiter() {  // slot 4, priority 3: never gets to run
  for (;;) poly::Pause(self(waiter));
}

TEST(TaskList, ShowsRunningReadyBlockedAndGoneTasks) {
  ChildResult r = runKernel([] {
    sem = poly::New(Sema4, 0);
    InstTask(blocker, 0);
    InstTask(ender, 1);
    InstTask(looker, 1);
    InstTask(waiter, 3);
  });
  // Slot 0 never holds a task; slot 2's task ended, keeping its priority and count.
  std::string want =
      "slot  state    priority  switched in  stack used\n"
      "   1  blocked         0            1";
  EXPECT_EQ(r.out.substr(0, want.size()), want) << r.out;
  EXPECT_NE(r.out.find("   2  free            -            1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("   3  running         1            1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("   4  ready           3            0"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("   7  free            -            0           0\n"), std::string::npos);
  EXPECT_NE(r.out.find("0:free p3 s0 1:blocked p0 s1 2:free p1 s1 3:running p1 s1 4:ready p3 s0 "
                       "5:free p3 s0 8:none\n"),
            std::string::npos)
      << r.out;
}

TEST(TaskList, IsEmptyBeforeTheScheduler) {
  TaskInfo i{};
  EXPECT_FALSE(TaskInfoOf(1, &i));
}

// A null record is refused as a slot out of range is, before and after set-up.
TEST(TaskList, ANullRecordAnswersFalse) {
  EXPECT_CHILD_PASSED(runChild([] {
    installKernel();
    CHILD_CHECK(!TaskInfoOf(1, nullptr));
    MTaskIni();
    for (std::int16_t slot : {0, 1, 7}) CHILD_CHECK(!TaskInfoOf(slot, nullptr));
    TaskInfo i{};
    CHILD_CHECK(TaskInfoOf(1, &i));
  }));
}

// The scheduler's switch counts, which the list reads: one a slot, 0 out of
// range, and 0 again for a task installed afresh in a slot that had one.
void endsAtOnce() {}  // slot 1: switched in once, then its slot is free
void idles() {
  for (;;) poly::Pause(self(idles));
}
void neverRuns() {}
void counter() {  // slot 2
  std::string seen = "before " + std::to_string(SlotSwitchIns(1));
  for (int k = 3; k <= 7; ++k) InstTask(idles, 3);  // slots 3 to 7: only slot 1 is left
  InstTask(neverRuns, 3);
  TaskInfo i{};
  TaskInfoOf(1, &i);
  seen += " after " + std::to_string(SlotSwitchIns(1)) + " listed " + std::to_string(i.switches);
  for (std::int16_t slot : {-1, 8, 32767}) seen += " " + std::to_string(SlotSwitchIns(slot));
  finish(seen + "\n");
}

TEST(TaskList, ASlotInstalledAfreshCountsFromZero) {
  ChildResult r = runKernel([] {
    InstTask(endsAtOnce, 0);
    InstTask(counter, 1);
  });
  EXPECT_EQ(r.out, "before 1 after 0 listed 0 0 0 0\n") << r.err;
}

// A task that uses a known amount of stack: the mark is that and its frames.
constexpr std::size_t knownUse = 24 * 1024;
constexpr std::size_t page = 4096;

__attribute__((noinline)) char useStack() {
  volatile char buffer[knownUse];
  for (std::size_t i = 0; i < knownUse; ++i) buffer[i] = static_cast<char>(i);
  return buffer[knownUse / 2];
}

void deepTask() {
  TaskInfo before{};
  TaskInfoOf(1, &before);
  useStack();
  TaskInfo after{};
  TaskInfoOf(1, &after);
  finish(std::to_string(before.stackUsed) + " " + std::to_string(after.stackUsed));
}

TEST(TaskList, StackHighWaterMarkIsWithinAPageOfAKnownUse) {
  ChildResult r = runKernel([] { InstTask(deepTask, 1); });
  std::size_t before = 0, after = 0;
  ASSERT_EQ(std::sscanf(r.out.c_str(), "%zu %zu", &before, &after), 2) << r.out << r.err;
  EXPECT_LT(before, page);
  EXPECT_GE(after, knownUse);
  EXPECT_LE(after, knownUse + page);
}

// Two tasks taking turns: the trace shows their slices in that order.
constexpr int rounds = 6;
std::string tracePath;
std::string order;

void turnTaker(TRtnType me, char tag) {
  for (int i = 0; i < rounds; ++i) {
    order += tag;
    poly::Pause(self(me));
  }
}
void second();
void first() {
  turnTaker(first, 'a');
  for (;;) poly::Pause(self(first));
}
void second() {
  turnTaker(second, 'b');
  traceStop();
  TaskInfo a{}, b{};
  TaskInfoOf(1, &a);
  TaskInfoOf(2, &b);
  finish(order + " " + std::to_string(a.switches) + " " + std::to_string(b.switches));
}

TEST(KernelTrace, TwoTasksShowTheirSlicesInTheOrderTheyRan) {
  char path[] = "/tmp/poly-ktrace-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  tracePath = path;
  ChildResult r = runKernel([] {
    sem = poly::New(Sema4, 1);
    InstTask(first, 1);
    InstTask(second, 1);
    traceStart(tracePath.c_str());
    // One Wait and Signal that do not switch, for their instants.
    poly::Wait(sem, GetTask(first));
    poly::Signal(sem, GetTask(first));
  });
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  unlink(path);
  // After its sixth turn each runs once more: second stops the trace in its seventh.
  EXPECT_EQ(r.out, "abababababab 7 7") << r.err;

  std::string error;
  Json j = parseJson(text.str(), &error);
  ASSERT_EQ(error, "");
  std::vector<std::pair<double, int>> slices;
  std::map<int, int> perTrack;
  std::map<int, std::string> names;
  int instants = 0;
  for (const Json& e : j["traceEvents"].items) {
    if (e["ph"].s == "M" && e["name"].s == "thread_name")
      names[static_cast<int>(e["tid"].n)] = e["args"]["name"].s;
    if (e["ph"].s == "i") {
      ++instants;
      EXPECT_EQ(e["s"].s, "t");
    }
    if (e["name"].s != "running") continue;
    EXPECT_EQ(e["ph"].s, "X");
    slices.emplace_back(e["ts"].n, static_cast<int>(e["tid"].n));
    ++perTrack[static_cast<int>(e["tid"].n)];
  }
  std::sort(slices.begin(), slices.end());
  std::string ran;
  for (auto& s : slices) ran += s.second == 1 ? 'a' : s.second == 2 ? 'b' : '?';
  EXPECT_EQ(ran, "ababababababab");
  EXPECT_EQ(perTrack[1], 7);  // as many slices as switches in
  EXPECT_EQ(perTrack[2], 7);  // its last slice ends as the trace stops
  EXPECT_EQ(names[1], "slot 1");
  EXPECT_EQ(names[2], "slot 2");
  EXPECT_EQ(names[0], "main");  // the Wait and Signal before the hand-over
  EXPECT_EQ(instants, 2);
}

}  // namespace
