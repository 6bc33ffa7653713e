// Statistics of the object system: the snapshot and its text.
#include "core/stats.h"

#include <cstdio>

#include "core/collector_internal.h"
#include "core/ops.h"

// Gathers the collector's state and counts and the heap's figures into one value; pStatsPut writes
// its text from that value alone, so what the writing allocates cannot change the figures shown.
pStatsType pStats() {
  const pCollectorType& c = pCollector;
  // Filled by position, so the order must follow the fields of pStatsType.
  return {c.numInst, c.ageDcr, c.shftVal, pCollectCounts, heapStats()};
}

namespace {

void line(object stream, const char* name, unsigned long long value) {
  char text[80];
  // A 64-bit value has at most 20 digits: with a name of up to 22 characters the line takes 2 + 22
  // + 1 + 20 + 1 = 46.
  std::snprintf(text, sizeof text, "  %-22s %llu\n", name, value);
  poly::Puts(stream, text);
}

}  // namespace

void pStatsPut(const pStatsType& s, object stream) {
  poly::Puts(stream, "Object statistics\n");
  line(stream, "registered instances", static_cast<unsigned long long>(s.instances));
  line(stream, "ageDcr", static_cast<unsigned long long>(s.ageDcr));
  line(stream, "shftVal", static_cast<unsigned long long>(s.shftVal));
  line(stream, "collector steps", s.collect.steps);
  line(stream, "visits", s.collect.visits);
  line(stream, "releases", s.collect.releases);
  line(stream, "emergency passes", s.collect.emergencyPasses);
  line(stream, "emergency releases", s.collect.emergencyReleases);
  poly::Puts(stream, "Heap statistics\n");
  line(stream, "budget", s.heap.budget);
  line(stream, "in use", s.heap.inUse);
  line(stream, "free", s.heap.avail);
  line(stream, "lowest free", s.heap.lowestAvail);
  line(stream, "allocations", s.heap.allocs);
  line(stream, "refused", s.heap.refused);
}
