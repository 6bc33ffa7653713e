// The program the debugger test stops: objects of each kind, a stale handle, forged records and
// three tasks, with what the library itself writes about them kept in a file first.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "classes/dynobj.h"
#include "classes/lintobj.h"
#include "classes/string.h"
#include "core/collector.h"
#include "core/introspect.h"
#include "core/poly.h"
#include "core/polyini.h"
#include "core/stats.h"
#include "mtask/mtask.h"
#include "mtask/sema4obj.h"
#include "mtask/tasklist.h"
#include "tests/core/sink.h"

// What the test prints by name; globals, so that a core file shows them as well.
object gLint = nullptr;
object gString = nullptr;
object gDyn = nullptr;
object gStale = nullptr;   // an LInt the collector has released
object gForged = nullptr;  // a record whose verify word is right but whose class is no class
object gSpoilt = nullptr;  // the same, whose class claims a thousand parents
object gWild = nullptr;    // an address in no mapping
object gNumber = nullptr;  // a number passed as a handle
object gSem = nullptr;
object gLooped = nullptr;     // a record that is its own part, of a class that is its own parent
object gWrongPart = nullptr;  // a String record whose part is an LInt, not an Array

namespace {

const char* outPath = nullptr;
instType forged[2] = {};
instType spoilt[2] = {};
clsType spoiltClass = {};
// A record and a class record with room for one part or parent handle after the header.
struct alignas(instType) loopedInst {
  instType rec;
  object part;
};
struct alignas(clsType) loopedCls {
  clsType rec;
  object parent;
};
loopedInst looped = {};
loopedCls loopedClass = {};
loopedInst wrongPart = {};

// A forged record that passes the instance check.
object forge(instType* rec, std::uint16_t gen, object cls, object part) {
  object h = pInstHandle(rec, gen);
  rec->verify = pVerifyFor(h);
  rec->cls = cls;
  pParts(h)[0] = part;
  return h;
}

void sleeper() { poly::Wait(gSem, GetTask(sleeper)); }  // runs first, blocks for good

void pauser() {  // ready behind the others, never switched in
  for (;;) poly::Pause(GetTask(pauser));
}

}  // namespace

// Keeps a handle in a poly_object of the C interface's own type (example_c.c).
extern "C" void gdbKeepInC(object o);

// The breakpoint of the test.
extern "C" [[gnu::noinline]] void gdbStop() { asm volatile("" ::: "memory"); }

namespace {

void looker() {
  object sink = poly::New(Sink);
  // The first listing takes the running task's stack as deep as the second one goes, so that
  // the high-water mark the debugger reads is the one the kept listing shows.
  TaskListPut(sink);
  sinkText.clear();
  polyDescribe(sink);
  poly::Puts(sink, "=====\n");
  TaskListPut(sink);
  poly::Puts(sink, "=====\n");
  pStatsPut(pStats(), sink);
  std::FILE* f = std::fopen(outPath, "w");
  if (!f || std::fputs(sinkText.c_str(), f) < 0 || std::fclose(f) != 0) std::abort();
  gdbStop();
  std::exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: gdb_example OUTFILE\n", stderr);
    return 2;
  }
  outPath = argv[1];
  polyInit({Sink_Install});
  gLint = poly::New(LInt, -42);
  gString = poly::New(String, "hello \"gdb\"\n");
  gDyn = poly::New(Dyn, 30);
  for (object o : {gLint, gString, gDyn}) makePerm(o);
  gdbKeepInC(gLint);
  gStale = poly::New(LInt, 7);
  for (int i = 0; i < 100000 && pAlive(gStale); ++i) poly::New(LInt, i);
  if (pAlive(gStale)) std::abort();
  gForged = pInstHandle(forged, 5);
  auto* rec = forged;
  rec->verify = pVerifyFor(gForged);
  rec->cls = pNum(0x10);  // no class lies there
  gSpoilt = pInstHandle(spoilt, 9);
  rec = spoilt;
  rec->verify = pVerifyFor(gSpoilt);
  rec->cls = pObj(&spoiltClass);
  spoiltClass.numPar = 1000;
  loopedClass.rec.numPar = 1;
  loopedClass.parent = pObj(&loopedClass.rec);
  gLooped = forge(&looped.rec, 3, pObj(&loopedClass.rec), nullptr);
  pParts(gLooped)[0] = gLooped;
  gWrongPart = forge(&wrongPart.rec, 4, String, gLint);
  gWild = pNum(0x7ff000001000);
  gNumber = pNum(1234);
  gSem = poly::New(Sema4, 0);
  MTaskIni();
  InstTask(sleeper, 0);
  InstTask(looker, 1);
  InstTask(pauser, 2);
  Schedule(nullptr);
}
