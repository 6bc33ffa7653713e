// Figures 5 and 6 and the growth of Pause under the scheduler: the benchmarks run inside a task,
// since the hand-over never returns.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/polyini.h"
#include "mtask/mtask.h"
#include "mtask/pipeobj.h"
#include "mtask/queueobj.h"
#include "mtask/sema4obj.h"
#include "mtask/waitany.h"

namespace {

int savedArgc;
char** savedArgv;

object runnerHnd = nullptr;
object partnerHnd = nullptr;
object hopPipe = nullptr;
object hopQueue = nullptr;

// What the partner does each time it runs: only pause, read the hopPipe
// first, receive from the hopQueue until the mode changes, or wait at the
// park (so that the runner is the only task awake).
enum class Mode { pause, hop, queueHop, anyHop, park };
Mode mode = Mode::pause;
char received[16];
std::int32_t queueReceived = 0;

// The semaphores of the WaitAny row, and how many of them the partner waits
// on: 1 a plain Wait, else WaitAny over that many.
constexpr int anyCount = 4;
object anySems[anyCount] = {};
int anyWaitedOn = 1;
int anyTaken = -1;

// The five more tasks of the growth row: installed from the start, blocked on
// the gate except while that row lets them pause in turn with the others.
constexpr int moreTasks = 5;
object gate = nullptr;
object moreHnd[moreTasks] = {};
bool moreRun = false;
object park = nullptr;

void BM_Pause(benchmark::State& state) {
  mode = Mode::pause;
  for (auto _ : state) poly::Pause(runnerHnd);
}
BENCHMARK(BM_Pause);

// Pause with 2 or 7 tasks taking turns, a switch per task and round. An
// iteration is 14 switches either way (7 rounds of 2, or 2 of 7), so the two
// figures should be alike.
void BM_PauseTasks(benchmark::State& state) {
  mode = Mode::pause;
  auto tasks = static_cast<int>(state.range(0));
  constexpr int switches = 14;
  if (tasks == 2 + moreTasks) {
    moreRun = true;
    for (int i = 0; i < moreTasks; ++i) poly::Signal(gate, runnerHnd);
  }
  for (auto _ : state)
    for (int round = 0; round < switches / tasks; ++round) poly::Pause(runnerHnd);
  moreRun = false;
  poly::Pause(runnerHnd);  // each of the five sees it and waits at the gate again
}
BENCHMARK(BM_PauseTasks)->Arg(2)->Arg(2 + moreTasks);

// One hop: the number written into the hopPipe, a switch, the number read back
// by the partner, and the partner's pause that brings the runner back.
void BM_MessageHop(benchmark::State& state) {
  mode = Mode::hop;
  object wr = poly::GetWr(hopPipe);
  std::memset(received, 0, sizeof received);
  for (auto _ : state) {
    poly::Wait(hopPipe, runnerHnd);
    poly::SetPos(wr, 0);
    poly::Puts(wr, "1234");
    poly::Signal(hopPipe, runnerHnd);
    poly::Pause(runnerHnd);
  }
  mode = Mode::pause;
  if (std::strcmp(received, "1234") != 0) state.SkipWithError("the hop lost the number");
}
BENCHMARK(BM_MessageHop);

// One hop through a Queue: the number sent to the partner, which waits to
// receive it; the send hands it over and yields, and the partner's next
// receive, finding the queue empty, brings the runner back. As the peer's
// push and yield, two switches a hop.
void BM_QueueHop(benchmark::State& state) {
  mode = Mode::queueHop;
  poly::Pause(runnerHnd);  // the partner starts to wait on the queue
  std::int32_t n = 1234;
  queueReceived = 0;
  for (auto _ : state) QueueSend(hopQueue, runnerHnd, &n, -1);
  bool lost = queueReceived != n;
  mode = Mode::pause;
  QueueSend(hopQueue, runnerHnd, &n, -1);  // the last one: the partner sees the mode and pauses
  if (lost) state.SkipWithError("the hop lost the number");
}
BENCHMARK(BM_QueueHop);

// One hop through a semaphore the partner waits on: the runner's Signal
// hands it the unit and yields, and the partner's next wait, finding no
// unit, brings the runner back. With 4 the partner waits in WaitAny over four
// semaphores and the last one is signalled (its stand-in serves, the other
// three leave their lists); with 1 it is a plain Wait on that one.
void BM_WaitAnyHop(benchmark::State& state) {
  anyWaitedOn = static_cast<int>(state.range(0));
  object signalled = anySems[anyWaitedOn - 1];
  mode = Mode::anyHop;
  poly::Pause(runnerHnd);  // the partner starts to wait
  anyTaken = -1;
  for (auto _ : state) poly::Signal(signalled, runnerHnd);
  bool lost = anyTaken != anyWaitedOn - 1;
  mode = Mode::pause;
  poly::Signal(signalled, runnerHnd);  // the last one: the partner sees the mode and pauses
  if (lost) state.SkipWithError("the hop took the wrong semaphore");
}
BENCHMARK(BM_WaitAnyHop)->Arg(1)->Arg(anyCount);

// A sleep of no length against Pause: the same queueing, plus the call.
void BM_SleepZero(benchmark::State& state) {
  mode = Mode::pause;
  for (auto _ : state) Sleep(runnerHnd, 0);
}
BENCHMARK(BM_SleepZero);

// How much later than asked a 1 ms sleep ends, with no other task awake: the
// time of each iteration is only the lateness.
void BM_SleepLateness(benchmark::State& state) {
  mode = Mode::park;
  poly::Pause(runnerHnd);  // the partner parks
  using clock = std::chrono::steady_clock;
  for (auto _ : state) {
    auto from = clock::now();
    Sleep(runnerHnd, 1);
    std::chrono::duration<double> late = clock::now() - from - std::chrono::milliseconds(1);
    state.SetIterationTime(late.count());
  }
  mode = Mode::pause;
  poly::Signal(park, runnerHnd);
}
BENCHMARK(BM_SleepLateness)->UseManualTime();

void partner() {
  object rd = poly::GetRd(hopPipe);
  char buffer[16];
  for (;;) {
    if (mode == Mode::park) poly::Wait(park, partnerHnd);
    if (mode == Mode::hop) {
      poly::Wait(hopPipe, partnerHnd);
      poly::SetPos(rd, 0);
      if (poly::Gets(rd, buffer, 15) == pObj(buffer)) std::memcpy(received, buffer, 15);
      poly::Signal(hopPipe, partnerHnd);
    }
    std::int32_t got = 0;
    while (mode == Mode::queueHop && QueueReceive(hopQueue, partnerHnd, &got, -1))
      queueReceived = got;
    while (mode == Mode::anyHop)
      anyTaken = anyWaitedOn == 1 ? (poly::Wait(anySems[0], partnerHnd), 0)
                                  : WaitAny(partnerHnd, anySems, anyWaitedOn, -1);
    poly::Pause(partnerHnd);
  }
}

template <int I>
void more() {
  for (;;) {
    poly::Wait(gate, moreHnd[I]);
    while (moreRun) poly::Pause(moreHnd[I]);
  }
}

// The benchmark library runs on the runner's own stack; the process ends
// from here, as no task returns.
void runner() {
  poly::Pause(runnerHnd);  // every other task runs once: the five reach the gate
  benchmark::Initialize(&savedArgc, savedArgv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::fflush(stdout);
  std::exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  savedArgc = argc;
  savedArgv = argv;
  polyInit();
  MTaskIni();
  hopPipe = poly::New(Pipe, 16);
  hopQueue = poly::New(Queue, 2, sizeof(std::int32_t));
  gate = poly::New(Sema4, 0);
  park = poly::New(Sema4, 0);
  for (object& s : anySems) s = poly::New(Sema4, 0);
  InstTask(runner, 1);
  InstTask(partner, 1);
  runnerHnd = GetTask(runner);
  partnerHnd = GetTask(partner);
  TRtnType routines[moreTasks] = {more<0>, more<1>, more<2>, more<3>, more<4>};
  for (int i = 0; i < moreTasks; ++i) {
    InstTask(routines[i], 1);
    moreHnd[i] = GetTask(routines[i]);
  }
  Schedule(nullptr);
  return 1;
}
