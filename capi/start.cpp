// The C interface's start-up, version, errors, statistics, task list and trace.
#include <cstdio>
#include <vector>

#include "capi/capi_internal.h"
#include "classes/arryobj.h"
#include "classes/dllink.h"
#include "classes/dllist.h"
#include "classes/dynobj.h"
#include "classes/lintobj.h"
#include "classes/stdstrm.h"
#include "classes/stream.h"
#include "classes/string.h"
#include "core/error.h"
#include "core/introspect.h"
#include "core/polyini.h"
#include "core/stats.h"
#include "core/trace.h"
#include "core/version.h"
#include "mtask/pipeobj.h"
#include "mtask/queueobj.h"
#include "mtask/sema4obj.h"
#include "mtask/tasklist.h"
#include "mtask/thread.h"

poly_object poly_LInt, poly_Dyn, poly_Array, poly_String, poly_Stream, poly_StdStrm, poly_DLLink,
    poly_DLList, poly_Thread, poly_Sema4, poly_Pipe, poly_Queue;

bool pcInstalling = false;

void pcOutOfRange(const char* fn, const char* what, std::int64_t v, std::int64_t lo,
                  std::int64_t hi) {
  char text[160];
  std::snprintf(text, sizeof text, "%s: %s %lld out of range (%lld to %lld)\n", fn, what,
                static_cast<long long>(v), static_cast<long long>(lo), static_cast<long long>(hi));
  pFatal(text);
}

void pcRefuse(const char* fn, const char* why) {
  char text[160];
  std::snprintf(text, sizeof text, "%s: %s\n", fn, why);
  pFatal(text);
}

namespace {

// The C names of the class handles, copied once the library's classes are made, so that the
// program's installers can name them as parents.
void copyHandles() {
  poly_LInt = LInt;
  poly_Dyn = Dyn;
  poly_Array = Array;
  poly_String = String;
  poly_Stream = Stream;
  poly_StdStrm = StdStrm;
  poly_DLLink = DLLink;
  poly_DLList = DLList;
  poly_Thread = Thread;
  poly_Sema4 = Sema4;
  poly_Pipe = Pipe;
  poly_Queue = Queue;
}

// The program's installers, kept for the one installer polyInit is handed.
std::vector<poly_installer> programInstallers;

void runProgramInstallers() {
  copyHandles();
  pcInstalling = true;
  for (poly_installer f : programInstallers) f();
  pcInstalling = false;
}

// Set by the first poly_init or poly_init_with.
bool cStarted = false;

// The library's classes are installed, by C++'s polyInit or by a start-up here.
bool librarySetUp() { return object(String) != nullptr; }

constexpr const char* startedAgain =
    "called again; the library is started already (start it once, first thing)";

}  // namespace

// A second install would make a new set of classes, under which every instance made before
// fails with a text that names nothing of the cause: it is refused. After a C++ polyInit (a
// program that uses both headers) the classes are there and only their C names are missing.
void poly_init(void) {
  if (cStarted) pcRefuse("poly_init", startedAgain);
  cStarted = true;
  if (!librarySetUp()) polyInit();
  copyHandles();
}

// The program's classes are made only while the library's registrations are at hand: in the
// first start-up, which this must be.
void poly_init_with(const poly_installer* installers, size_t n) {
  if (cStarted || librarySetUp()) pcRefuse("poly_init_with", startedAgain);
  cStarted = true;
  if (n && !installers) pcRefuse("poly_init_with", "null installer list");
  for (size_t i = 0; i < n; ++i)
    if (!installers[i]) pcRefuse("poly_init_with", "null installer");
  programInstallers.assign(installers, installers + n);
  polyInit({runProgramInstallers});
  programInstallers.clear();
  programInstallers.shrink_to_fit();
  copyHandles();
}

int poly_version(void) { return polyVersion(); }
const char* poly_version_text(void) { return polyVersionText(); }

poly_object poly_raise(poly_object r, int err) {
  pErrNum = static_cast<pErrType>(pcRange(err, pErrOK, pErrCount - 1, "poly_raise", "err"));
  return poly::Err(r);
}

int poly_error_num(void) { return pErrNum; }

void poly_describe(poly_object stream) { polyDescribe(stream); }

void poly_stats_get(poly_stats* out) {
  if (!out) pcRefuse("poly_stats_get", "null record");
  pStatsType s = pStats();
  *out = {s.instances,
          s.ageDcr,
          s.shftVal,
          s.collect.steps,
          s.collect.visits,
          s.collect.releases,
          s.collect.emergencyPasses,
          s.collect.emergencyReleases,
          s.heap.budget,
          s.heap.inUse,
          s.heap.avail,
          s.heap.lowestAvail,
          s.heap.allocs,
          s.heap.refused};
}

void poly_stats_put(poly_object stream) { pStatsPut(pStats(), stream); }

int poly_task_info_of(int64_t slot, poly_task_info* info) {
  TaskInfo t;
  // A slot past 16 bits is out of range as any other that names no slot.
  if (!info || slot < INT16_MIN || slot > INT16_MAX ||
      !TaskInfoOf(static_cast<std::int16_t>(slot), &t))
    return 0;
  *info = {t.slot, static_cast<int>(t.state), t.priority, t.switches, t.stackUsed};
  return 1;
}

const char* poly_task_state_name(int state) {
  pcRange(state, POLY_TASK_FREE, POLY_TASK_RUNNING, "poly_task_state_name", "state");
  return TaskStateName(static_cast<TaskState>(state));
}

void poly_task_list_put(poly_object stream) { TaskListPut(stream); }

int poly_trace_start(const char* path, size_t events) {
  return traceStart(path, events ? events : traceDefaultEvents);
}
int poly_trace_stop(void) { return traceStop(); }
