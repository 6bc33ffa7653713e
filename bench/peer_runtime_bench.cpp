// The peers of figures 1 and 4 that other run times bring: an Objective-C message send, a Lua
// table, a GObject. Each is registered only where its package was found; the table says which
// is missing.
#include <benchmark/benchmark.h>

#include "bench/peer_runtimes.h"

namespace {

// A peer's loop runs in its own language: one call does a batch, and the
// benchmark library divides by the batch.
constexpr long batch = 1000;

template <auto Loop>
void batches(benchmark::State& state) {
  while (state.KeepRunningBatch(batch)) Loop(batch);
}

#if POLY_PEER_OBJC
void objcSends(long n) { benchmark::DoNotOptimize(peerObjcSends(n)); }
void BM_PeerObjcSend(benchmark::State& state) { batches<objcSends>(state); }
BENCHMARK(BM_PeerObjcSend);
#endif

#if POLY_PEER_LUA
void BM_PeerLuaTable(benchmark::State& state) { batches<peerLuaTables>(state); }
BENCHMARK(BM_PeerLuaTable);
#endif

#if POLY_PEER_GOBJECT
void BM_PeerGObject(benchmark::State& state) { batches<peerGObjectCycles>(state); }
BENCHMARK(BM_PeerGObject);
#endif

}  // namespace
