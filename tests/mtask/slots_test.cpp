// More task slots and larger stacks when a program asks: MTaskSlots, MTaskStack and their refusals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "classes/stdstrm.h"
#include "mtask/fdwait.h"
#include "mtask/tasklist.h"
#include "platform/fdwait.h"
#include "platform/taskstack.h"
#include "tests/mtask/kernel.h"
#include "tests/support/json.h"

namespace {

// Every task of a pool takes its turns, then returns; a checker of the
// least urgent priority runs only once all of them are done.
constexpr int turns = 3;
// The lambdas given to runChild capture nothing, so the pool size and the trace path reach the
// child through these globals.
int poolSize = 0;
object token = nullptr;
std::vector<object> ran;  // the Thread of each turn, in the order they ran
std::string tracePath;

// The whole pool shares this function, so each task finds its own Thread with CurTask. The push
// comes before the Pause, so ran holds the order in which the turns began.
void turnTaker(object arg) {
  CHILD_CHECK(arg == token);
  for (int i = 0; i < turns; ++i) {
    ran.push_back(CurTask());
    poly::Pause(CurTask());
  }
}

// Slot 1; the pool is in slots 2 to poolSize + 1, the last one.
void checker() {
  CHILD_CHECK(ran.size() == static_cast<std::size_t>(turns * poolSize));
  // The pool must run round robin in slot order. With 256 tasks, entry 255 is slot 257 and entry
  // 256 is slot 2 again.
  for (std::size_t i = 0; i < ran.size(); ++i)
    CHILD_CHECK(ran[i] == SlotTask(static_cast<std::int16_t>(2 + i % poolSize)));
  CHILD_CHECK(SlotTask(static_cast<std::int16_t>(poolSize + 2)) == nullptr);
  // The trace is stopped before the child ends, since the parent parses its file as one whole JSON
  // text.
  traceStop();
  StdStrm_Install();
  TaskListPut(poly::New(StdStrm, stdout));
  finish("");
}

struct Pool {
  int tasks;
  friend void PrintTo(const Pool& p, std::ostream* os) { *os << p.tasks; }
};

class ManySlots : public ::testing::TestWithParam<Pool> {};

TEST_P(ManySlots, EveryTaskTakesItsTurnsAndTheListAndTraceNameEverySlot) {
  char path[] = "/tmp/poly-slots-XXXXXX";
  // Only the unique name is needed here: traceStart gets the path, not the descriptor.
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  tracePath = path;
  poolSize = GetParam().tasks;
  ChildResult r = runChild([] {
    installKernel();
    // Two more than the pool, for slot 0, which holds no task, and the checker's slot: 256 tasks
    // need 258 slots, the last being 257. The call must come before MTaskIni, which sets the slots
    // up.
    MTaskSlots(poolSize + 2);
    MTaskIni();
    token = poly::New(Sema4, 0);
    // Installed first to get slot 1, yet it runs last, because priority 3 is less urgent than the
    // pool's 1.
    CHILD_CHECK(InstTask(checker, 3) == 1);
    for (int k = 0; k < poolSize; ++k) CHILD_CHECK(InstTaskArg(turnTaker, token, 1) == 1);
    CHILD_CHECK(InstTaskArg(turnTaker, token, 1) == 0);  // every slot is taken
    traceStart(tracePath.c_str());
    Schedule(nullptr);
  });
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  // Removed before the first assertion on the result, so that a failing child leaves no file
  // behind.
  unlink(path);
  ASSERT_TRUE(r.exited && r.exitCode == 0) << r.err;
  EXPECT_EQ(r.err, "");

  // One row a task slot, the pool's ended, the checker running.
  std::istringstream rows(r.out);
  std::string line;
  std::getline(rows, line);
  EXPECT_EQ(line, "slot  state    priority  switched in  stack used");
  int slot = 0;
  while (std::getline(rows, line)) {
    ++slot;
    char want[64];
    // A pool task is switched in once to start and once after each of its three Pauses, so 4
    // times; the checker only once. The stack column varies and is left out of the comparison.
    std::snprintf(want, sizeof want, "%4d  %-8s %8s  %11d", slot, slot == 1 ? "running" : "free",
                  slot == 1 ? "3" : "-", slot == 1 ? 1 : turns + 1);
    if (POLY_HOOKS) {
      EXPECT_EQ(line.substr(0, std::strlen(want)), want);
    }
  }
  EXPECT_EQ(slot, poolSize + 1);

  std::string error;
  Json j = parseJson(text.str(), &error);
  ASSERT_EQ(error, "");
  std::set<std::string> named;
  for (const Json& e : j["traceEvents"].items)
    if (e["ph"].s == "M" && e["name"].s == "thread_name") named.insert(e["args"]["name"].s);
  if (POLY_HOOKS) {
    for (int k = 1; k <= poolSize + 1; ++k)
      EXPECT_TRUE(named.count("slot " + std::to_string(k))) << k;
  }
  EXPECT_TRUE(named.count("collector"));
}

INSTANTIATE_TEST_SUITE_P(Slots, ManySlots, ::testing::Values(Pool{256}, Pool{1000}));

// The fewest and the most slots set up; the default stays eight.
TEST(MTaskSlots, TheFewestAndTheMostAreSetUp) {
  EXPECT_CHILD_PASSED(runChild([] {
    installKernel();
    MTaskIni();
    CHILD_CHECK(SlotTask(7) && !SlotTask(8) && taskStackBytes() == taskStackSize);
  }));
  EXPECT_CHILD_PASSED(runChild([] {
    installKernel();
    MTaskSlots(taskSlotsLeast);
    MTaskIni();
    CHILD_CHECK(SlotTask(1) && !SlotTask(2));
    // Schedule is not called here, so checker only fills the one usable slot and never runs.
    CHILD_CHECK(InstTask(checker, 1) == 1 && InstTask(checker, 1) == 0);
  }));
  EXPECT_CHILD_PASSED(runChild([] {
    installKernel();
    MTaskSlots(taskSlotsMost);
    MTaskIni();
    CHILD_CHECK(SlotTask(taskSlotsMost - 1) && !SlotTask(taskSlotsMost));
    TaskInfo i{};
    CHILD_CHECK(TaskInfoOf(taskSlotsMost - 1, &i) && !TaskInfoOf(taskSlotsMost, &i));
  }));
}

// A recursion of about 200 KiB: more than the default stack holds.
int deep(int n) {
  // Volatile keeps the array in each frame. The calls for n from 0 to 200 make 201 frames of at
  // least 1024 bytes, 205824 in all, just over the 204800 that deepTask looks for.
  volatile char frame[1024];
  frame[0] = static_cast<char>(n);
  if (n >= 200) return frame[0];
  // The addition after the call keeps every frame alive until the deepest call returns.
  return deep(n + 1) + frame[0];
}
void deepTask() {
  int sum = deep(0);
  TaskInfo i{};
  TaskInfoOf(1, &i);
  finish(std::to_string(sum != 0) + " " +
         std::to_string(i.stackUsed >= (200u << 10) || !POLY_HOOKS));
}

TEST(MTaskStack, ALargerStackRunsWhatTheDefaultOverflows) {
  ChildResult big = runChild([] {
    installKernel();
    MTaskStack(1 << 20);
    MTaskIni();
    CHILD_CHECK(taskStackBytes() == std::size_t{1} << 20);
    InstTask(deepTask, 1);
    Schedule(nullptr);
  });
  EXPECT_EQ(big.out, "1 1") << big.err;
  // The same task on the default stack must end the process before finish can print anything.
  ChildResult small = runKernel([] { InstTask(deepTask, 1); });
  EXPECT_TRUE(aborted(small));
  EXPECT_EQ(small.err, "Task stack overflow in slot 1");
  EXPECT_EQ(small.out, "");
}

TEST(MTaskStack, ASizeIsRoundedUpToWholePages) {
  EXPECT_CHILD_PASSED(runChild([] {
    installKernel();
    long page = sysconf(_SC_PAGESIZE);
    // One byte over the least size must cost a whole page: with pages of 4096 bytes, 16385 becomes
    // 20480.
    MTaskStack(taskStackLeast + 1);
    MTaskIni();
    CHILD_CHECK(taskStackBytes() == static_cast<std::size_t>(taskStackLeast + page));
    auto top = reinterpret_cast<std::uintptr_t>(taskStackTop(1));
    CHILD_CHECK(top % page == 0);
  }));
}

// Descriptor waits in every slot past the default eight: each task waits on
// one pipe, and the least urgent one writes to it once they all block.
constexpr int fdWaiters = 38;
int pipeFds[2];
int answered = 0;

void fdWaiter() {
  // No waiter reads the byte, so the pipe stays readable and a single write answers all of them.
  if (WaitFd(CurTask(), pipeFds[0], fdIn, -1) & fdIn) ++answered;
}
void fdWriter() {
  CHILD_CHECK(write(pipeFds[1], "x", 1) == 1);
  // The bound turns a waiter that is never woken into a wrong count instead of a test that hangs.
  for (int i = 0; answered < fdWaiters && i < 1000; ++i) poly::Pause(CurTask());
  finish(std::to_string(answered));
}

TEST(MTaskSlots, EverySlotWaitsForADescriptor) {
  ChildResult r = runChild([] {
    installKernel();
    CHILD_CHECK(pipe(pipeFds) == 0);
    MTaskSlots(fdWaiters + 2);
    MTaskIni();
    InstTask(fdWriter, 3);
    for (int k = 0; k < fdWaiters; ++k) InstTask(fdWaiter, 1);
    Schedule(nullptr);
  });
  EXPECT_EQ(r.out, std::to_string(fdWaiters)) << r.err;
}

struct Refusal {
  const char* name;
  void (*ask)();
  const char* text;
  friend void PrintTo(const Refusal& f, std::ostream* os) { *os << f.name; }
};

class Refusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(Refusals, EndTheProcessWithTheirText) {
  ChildResult r = runChild([] {
    installKernel();
    GetParam().ask();
    // Reached only if the call returns; the extra text then makes the comparison of stderr fail.
    std::fputs("went on", stderr);
  });
  EXPECT_TRUE(aborted(r)) << "exit " << r.exitCode << " signal " << r.signal;
  EXPECT_EQ(r.err, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Slots, Refusals,
    ::testing::Values(
        Refusal{"OneSlot", [] { MTaskSlots(1); },
                "MTaskSlots: 1 slots asked; from 2 to 4096 can be had\n"},
        Refusal{"NegativeSlots", [] { MTaskSlots(-8); },
                "MTaskSlots: -8 slots asked; from 2 to 4096 can be had\n"},
        Refusal{"TooManySlots", [] { MTaskSlots(4097); },
                "MTaskSlots: 4097 slots asked; from 2 to 4096 can be had\n"},
        Refusal{"SlotsAfterIni",
                [] {
                  // Eight slots are within the range, so the refusal can come only from the order
                  // of the calls.
                  MTaskIni();
                  MTaskSlots(8);
                },
                "MTaskSlots: called after MTaskIni; the slots are already set up\n"},
        Refusal{"SmallStack", [] { MTaskStack(16383); },
                "MTaskStack: 16383 bytes asked; from 16384 to 268435456 can be had\n"},
        Refusal{"LargeStack", [] { MTaskStack((256LL << 20) + 1); },
                "MTaskStack: 268435457 bytes asked; from 16384 to 268435456 can be had\n"},
        Refusal{"StackAfterIni",
                [] {
                  MTaskIni();
                  // This size is accepted before MTaskIni, as the test of the larger stack shows.
                  MTaskStack(1 << 20);
                },
                "MTaskStack: called after MTaskIni; the stacks are already mapped\n"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
