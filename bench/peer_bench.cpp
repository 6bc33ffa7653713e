// The peers of figures 1 to 4 and 7: virtual calls, a function pointer, new/delete, Boehm GC,
// fmemopen.
#include <benchmark/benchmark.h>
#include <gc.h>

#include <cstdio>
#include <cstring>

#include "bench/peers.h"

namespace {

void BM_PeerVirtual(benchmark::State& state) {
  PeerShape* p = peerShape();
  for (auto _ : state) {
    // Marks p as possibly changed on each round, so the compiler must load the vtable pointer
    // again and cannot hoist or devirtualize the call.
    benchmark::DoNotOptimize(p);
    benchmark::DoNotOptimize(p->size());
  }
}
BENCHMARK(BM_PeerVirtual);

void BM_PeerTwoBases(benchmark::State& state) {
  PeerRight* p = peerRight();
  for (auto _ : state) {
    benchmark::DoNotOptimize(p);
    benchmark::DoNotOptimize(p->query());
  }
}
BENCHMARK(BM_PeerTwoBases);

void BM_PeerFnPtr(benchmark::State& state) {
  PeerFn fn = peerFn();
  // Any valid address will do, since the function behind peerFn ignores its argument.
  const void* arg = &fn;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fn);
    benchmark::DoNotOptimize(fn(arg));
  }
}
BENCHMARK(BM_PeerFnPtr);

struct Obj {
  char bytes[peerObjectSize];
};

void BM_PeerNewDelete(benchmark::State& state) {
  for (auto _ : state) {
    Obj* p = new Obj;
    // Lets the pointer escape; otherwise the compiler may drop the new/delete pair altogether and
    // time an empty loop.
    benchmark::DoNotOptimize(p);
    delete p;
  }
}
BENCHMARK(BM_PeerNewDelete);

// Boehm's allocation left to its collector, like our New, warmed up the same way.
void BM_PeerBoehm(benchmark::State& state) {
  // Static because the library may call this function several times while it settles the iteration
  // count; GC_INIT and the 200000 warm-up allocations then run only once.
  static bool ready = false;
  if (!ready) {
    GC_INIT();
    for (int i = 0; i < 200000; ++i) benchmark::DoNotOptimize(GC_MALLOC(peerObjectSize));
    ready = true;
  }
  for (auto _ : state) benchmark::DoNotOptimize(GC_MALLOC(peerObjectSize));
}
BENCHMARK(BM_PeerBoehm);

void BM_PeerFmemopen(benchmark::State& state) {
  char mem[16] = {};
  char buf[16] = {};
  std::FILE* f = fmemopen(mem, sizeof mem, "w+");
  if (!f) {
    state.SkipWithError("fmemopen failed");
    return;
  }
  for (auto _ : state) {
    std::fseek(f, 0, SEEK_SET);
    std::fputs("1234", f);
    // C requires a reposition between writing and reading one stream; this also flushes "1234"
    // into mem and returns to its start for fgets.
    std::fseek(f, 0, SEEK_SET);
    benchmark::DoNotOptimize(std::fgets(buf, 15, f));
  }
  std::fclose(f);
  if (std::strcmp(buf, "1234") != 0) state.SkipWithError("round trip lost the text");
}
BENCHMARK(BM_PeerFmemopen);

}  // namespace
