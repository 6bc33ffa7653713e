// The demonstration program: start-up, the greeting, the key wait and the hand-over to the tasks.
#include <cstdio>

#include "classes/stdstrm.h"
#include "classes/string.h"
#include "core/polyini.h"
#include "demo/observe.h"
#include "demo/tasks.h"
#include "mtask/mtask.h"
#include "platform/console.h"
#include "platform/keywait.h"
#include "platform/stop.h"

int main(int argc, char** argv) {
  observeArgs(argc, argv);
  consoleBufferOutput();
  stopInstall();
  polyInit();
  STDOUT = poly::New(StdStrm, stdout);
  makePerm(STDOUT);
  poly::Put(poly::New(String, "\n\nHello World!"), STDOUT);
  t = poly::New(String, "\nStill Here !!!!");
  makePerm(t);
  poly::Put(poly::New(String, "\n\n HIT ANY KEY TO CONTINUE  \n"), STDOUT);
  keyWait();
  if (stopRequested()) stopNow();

  MTaskIni();
  InstTask(safety, 2);
  InstTask(taskone, 1);
  InstTask(tasktwo, 1);
  task1hnd = GetTask(taskone);
  task2hnd = GetTask(tasktwo);
  safeHnd = GetTask(safety);
  Schedule(nullptr);  // never returns: from here on only the tasks run
  return 1;
}
