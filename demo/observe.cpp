// The demonstration's looks inside: its flags, and the statistics written when it stops.
#include "demo/observe.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "classes/stdstrm.h"
#include "core/stats.h"
#include "core/trace.h"
#include "mtask/tasklist.h"

namespace {

constexpr char usageText[] = "usage: polytest [--trace FILE] [--stats]\n";

[[noreturn]] void usage() {
  std::fputs(usageText, stderr);
  std::exit(2);
}

// At exit, which the stop from outside reaches through exit: the snapshot
// comes first, so that the stream made for writing it is not counted.
void statsAtExit() {
  pStatsType stats = pStats();
  if (!StdStrm.h) return;  // stopped before the classes were installed
  object err = poly::New(StdStrm, stderr);
  poly::Puts(err, "\n");
  pStatsPut(stats, err);
  TaskListPut(err);
  std::fflush(stderr);
}

const char* tracedTo = nullptr;

void traceAtExit() {
  if (!traceStop())
    std::fprintf(stderr, "polytest: cannot write the trace to %s: %s\n", tracedTo, traceFailure());
}

}  // namespace

void observeArgs(int argc, char** argv) {
  const char* tracePath = nullptr;
  bool stats = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--stats") == 0)
      stats = true;
    else if (std::strcmp(argv[i], "--trace") == 0 && i + 1 < argc)
      tracePath = argv[++i];
    else
      usage();
  }
  // Registered before the trace's own writer, so it runs after it: the
  // trace's file is complete even if writing the statistics fails.
  if (stats) std::atexit(statsAtExit);
  if (!tracePath) return;
  if (!traceStart(tracePath)) {
    std::fprintf(stderr, "polytest: cannot write the trace to %s: %s\n", tracePath, traceFailure());
    std::exit(2);
  }
  tracedTo = tracePath;
  // Registered after the trace's own writer, so it runs first and can say
  // when the file could not be written at the end.
  std::atexit(traceAtExit);
}
