// Figures 5 and 6 under the scheduler: the benchmarks run inside a task, since the hand-over never
// returns.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/polyini.h"
#include "mtask/mtask.h"
#include "mtask/pipeobj.h"

namespace {

int savedArgc;
char** savedArgv;

object runnerHnd = nullptr;
object partnerHnd = nullptr;
object hopPipe = nullptr;

// What the partner does each time it runs: only pause, or read the hopPipe first.
enum class Mode { pause, hop };
Mode mode = Mode::pause;
char received[16];

void BM_Pause(benchmark::State& state) {
  mode = Mode::pause;
  for (auto _ : state) poly::Pause(runnerHnd);
}
BENCHMARK(BM_Pause);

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

void partner() {
  object rd = poly::GetRd(hopPipe);
  char buffer[16];
  for (;;) {
    if (mode == Mode::hop) {
      poly::Wait(hopPipe, partnerHnd);
      poly::SetPos(rd, 0);
      if (poly::Gets(rd, buffer, 15) == pObj(buffer)) std::memcpy(received, buffer, 15);
      poly::Signal(hopPipe, partnerHnd);
    }
    poly::Pause(partnerHnd);
  }
}

// The benchmark library runs on the runner's own stack; the process ends
// from here, as no task returns.
void runner() {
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
  InstTask(runner, 1);
  InstTask(partner, 1);
  runnerHnd = GetTask(runner);
  partnerHnd = GetTask(partner);
  Schedule(nullptr);
  return 1;
}
