// The demonstration program: start-up, the greeting, the key wait and the hand-over to the tasks.
#include <cstddef>
#include <cstdio>

#include "classes/stdstrm.h"
#include "classes/string.h"
#include "core/polyini.h"
#include "demo/observe.h"
#include "demo/tasks.h"
#include "mtask/mtask.h"
#include "platform/console.h"
#include "platform/heap.h"
#include "platform/keywait.h"
#include "platform/stop.h"

namespace {
// Large enough that the demonstration never needs an emergency collection in
// its steady state, small enough that its free figure is a 32-bit number that
// visibly moves with taskone's 30000-byte block.
constexpr std::size_t demoHeapBudget = std::size_t{4} << 20;
}  // namespace

int main(int argc, char** argv) {
  heapSetBudget(demoHeapBudget);
  // First, so that a stop request or a file-size limit meets the trace's
  // first writing as it meets the output.
  stopInstall();
  observeArgs(argc, argv);
  consoleBufferOutput();
  polyInit();
  demo::STDOUT = poly::New(StdStrm, stdout);
  makePerm(demo::STDOUT);
  poly::Put(poly::New(String, "\n\nHello World!"), demo::STDOUT);
  demo::t = poly::New(String, "\nStill Here !!!!");
  makePerm(demo::t);
  poly::Put(poly::New(String, "\n\n HIT ANY KEY TO CONTINUE  \n"), demo::STDOUT);
  keyWait();
  if (stopRequested()) stopNow(true);  // the prompt has ended its line

  MTaskIni();
  InstTask(demo::safety, 2);
  InstTask(demo::taskone, 1);
  InstTask(demo::tasktwo, 1);
  demo::task1hnd = GetTask(demo::taskone);
  demo::task2hnd = GetTask(demo::tasktwo);
  demo::safeHnd = GetTask(demo::safety);
  Schedule(nullptr);  // never returns: from here on only the tasks run
  return 1;
}
