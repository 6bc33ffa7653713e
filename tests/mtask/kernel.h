// Kernel scenarios for tests: the classes the kernel needs, and a run in a child from set-up to its
// end.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "classes/installers.h"
#include "core/poly.h"
#include "core/polyini.h"
#include "mtask/installers.h"
#include "mtask/mtask.h"
#include "mtask/sema4obj.h"
#include "mtask/thread.h"
#include "tests/support/child.h"

// Installs the library's classes and the kernel's, in their lists' order; once per process.
inline void installKernel() {
  static bool done = false;
  if (done) return;
  done = true;
  for (pInstaller install : classInstallers) install();
  for (pInstaller install : kernelInstallers) install();
}

// Installs every class of the library (polyInit), for tests of the kernel's
// classes built on the others (Pipe); once per process. Links poly_init.
inline void installAll() {
  static bool done = false;
  if (done) return;
  done = true;
  polyInit();
}

// In a child: set-up (the classes through `installClasses`), then `install`
// puts its tasks in, then the hand-over. The hand-over never returns, so a
// scenario ends from inside a task with finish() or through a fatal report.
inline ChildResult runKernel(const std::function<void()>& install,
                             void (*installClasses)() = installKernel) {
  return runChild([&] {
    installClasses();
    MTaskIni();
    install();
    Schedule(nullptr);
  });
}

// What a scenario observed, written out from inside a task; ends the child.
[[noreturn]] inline void finish(const std::string& seen) {
  std::fputs(seen.c_str(), stdout);
  std::fflush(stdout);
  std::_Exit(0);
}

// The Thread of a routine installed once.
inline object self(TRtnType tm) { return GetTask(tm); }

inline bool isCur(object t) { return pVal(poly::IsCur(t)) != 0; }
inline long queued(int priority) { return static_cast<long>(pVal(poly::Acc(taskSys[priority]))); }
