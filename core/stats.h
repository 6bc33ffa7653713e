// Statistics of the object system: the collector's counts and the heap's figures, as numbers and
// text.
#pragma once
// Exported from libpoly.so: the library builds with hidden visibility.
#pragma GCC visibility push(default)

#include <cstdint>

#include "../platform/heap.h"
#include "object.h"

// Built with POLY_HOOKS=0 (the benchmark's peer build), every counting and
// tracing hook of the core and the kernel compiles to nothing.
#ifndef POLY_HOOKS
#define POLY_HOOKS 1
#endif

// What the collector has done since start. Kept by the collector's hooks.
struct pCollectCountsType {
  std::uint64_t steps;              // passes of garbage, emergency ones included
  std::uint64_t visits;             // entries visited, by all passes
  std::uint64_t releases;           // instances released, by all passes
  std::uint64_t emergencyPasses;    // passes run for memErr
  std::uint64_t emergencyReleases;  // instances those passes released
};
// Defined here, in the collector's layer, so that its hooks and the trace
// count into it without a link to stats.cpp, which sits with ops.
inline pCollectCountsType pCollectCounts = {};

// One snapshot of the object system.
struct pStatsType {
  std::int32_t instances;  // registered: entries in the collector's ring
  std::int16_t ageDcr;     // the collector's current decrement
  std::int16_t shftVal;    // and its visit quota shift
  pCollectCountsType collect;
  heapStatsType heap;
};

// Takes the snapshot; changes nothing.
pStatsType pStats();

// Writes the snapshot as text, one "name value" line each, with Puts on
// `stream` (a StdStrm or any object that takes Puts).
void pStatsPut(const pStatsType& stats, object stream);

// The collector's hooks: one count each, nothing else when tracing is off.
// A pass adds its visits once, at its end.
inline void pNoteVisits(int visits) {
  if constexpr (POLY_HOOKS) pCollectCounts.visits += static_cast<std::uint64_t>(visits);
}
inline void pNoteRelease() {
  if constexpr (POLY_HOOKS) ++pCollectCounts.releases;
}

#pragma GCC visibility pop
