// The representative run: every class, every kind of change, and tasks switching, with checks
// between.
#include "tests/reliability/scenario.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "classes/arryobj.h"
#include "classes/dllink.h"
#include "classes/dllist.h"
#include "classes/dynobj.h"
#include "classes/lintobj.h"
#include "classes/stdstrm.h"
#include "classes/stream.h"
#include "classes/string.h"
#include "core/polyini.h"
#include "mtask/mtask.h"
#include "mtask/pipeobj.h"
#include "mtask/sema4obj.h"
#include "tests/support/invariants.h"

namespace {

// What outlives a step is permanent or of a class with a Kill routine: an
// emergency collection may release anything else that nobody uses.
object out;   // StdStrm over standard output
object keep;  // Array under the streams of the value steps
object rw;    // Stream "w+t" over keep
object pipe, sem;
object t1, t2, t3;
void (*onEnd)() = nullptr;

void check(const std::string& why) {
  if (why.empty()) return;
  std::fprintf(stderr, "invariant broken: %s\n", why.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

void checkAll() {
  check(checkRegistry());
  for (object h : {out, keep, rw})
    if (h) check(checkParts(h));
  if (pipe) check(checkParts(pipe));
  if (taskSys[0]) check(checkThreads({t1, t2, t3}, {pipe, sem}));
}

void values() {
  object n = poly::New(LInt, 41);
  poly::Put(poly::Set(n, -2147483647 - 1), out);
  poly::Put(poly::New(String, pPtr<char>(poly::ToAlt(poly::New(LInt, 48879)))), out);
  checkAll();
  object d = poly::New(Dyn, 40);
  std::memset(pPtr<char>(poly::Acc(d)), 'd', 40);
  d = poly::ReSz(d, 400);  // free-standing: replaced by a new block
  poly::Kill(d);
  checkAll();
  object a = poly::New(Array, 8, 4);
  int v = 7;
  poly::PutEl(a, 3, &v);
  poly::ReSz(a, 20);  // its Dyn part is replaced
  poly::Putc(a, 'x');
  poly::Kill(a);
  checkAll();
}

void strings() {
  object s = poly::New(String, "one");
  poly::Add(poly::Set(s, "two, "), "three");
  poly::Put(s, out);
  object t = poly::New(String, "....");
  poly::Get(t, rw);  // a line from the stream's array
  poly::Add(t, pPtr<char>(poly::Acc(t)));
  poly::Put(t, out);
  checkAll();
}

void streams() {
  keep = poly::New(Array, 64, 1);
  makePerm(keep);
  rw = poly::New(Stream, keep, "w+t");
  makePerm(rw);
  poly::Puts(rw, "line one\nline two\n");
  poly::SetPos(rw, 0);
  char buf[32];
  poly::Gets(rw, buf, sizeof buf);
  poly::SetPos(rw, 0);
  poly::Print(rw, "%d-%s\n", 12, "twelve");
  poly::SetPos(rw, 0);
  checkAll();
}

void lists() {
  object l = poly::New(DLList);
  object r[3];
  for (object& x : r) x = poly::New(DLLink, nullptr, nullptr);
  poly::Add(l, r[0]);
  poly::Add(l, r[1]);
  poly::Ins(l, r[2]);
  check(checkList(l));
  poly::UnLnk(l, r[0]);
  poly::Look(l);
  poly::Next(l);
  while (poly::Rmv(l)) check(checkList(l));
  for (object x : r) poly::Kill(x);
  poly::Kill(l);
  object p = poly::New(Pipe, 16);
  poly::Puts(poly::GetWr(p), "in the pipe");
  poly::Kill(p);
  checkAll();
}

// The tasks: taskOne writes numbers into the pipe, taskTwo reads and prints
// them, then wakes taskOne from the semaphore; safety only yields.
void taskOne() {
  object wr = poly::GetWr(pipe);
  for (int i = 1; i <= 3; ++i) {
    poly::Wait(pipe, t1);
    poly::SetPos(wr, 0);
    poly::Puts(wr, pPtr<char>(poly::ToStd(poly::New(LInt, i))));
    poly::Signal(pipe, t1);
    checkAll();
    poly::Pause(t1);
  }
  poly::Wait(sem, t1);  // blocks until taskTwo signals
  checkAll();
  poly::Kill(sem);
  sem = nullptr;
  checkAll();
  if (onEnd) onEnd();
  std::fflush(nullptr);
  std::_Exit(0);
}

void taskTwo() {
  object rd = poly::GetRd(pipe);
  for (int i = 1; i <= 3; ++i) {
    char buf[16];
    poly::Wait(pipe, t2);
    poly::SetPos(rd, 0);
    if (poly::Gets(rd, buf, 15)) poly::Put(poly::Add(poly::New(String, "\ngot "), buf), out);
    poly::Signal(pipe, t2);
    checkAll();
    poly::Pause(t2);
  }
  poly::Signal(sem, t2);
  for (;;) poly::Pause(t2);
}

void safety() {
  for (;;) poly::Pause(t3);
}

}  // namespace

void runScenario(void (*atEnd)()) {
  onEnd = atEnd;
  polyInit();
  out = poly::New(StdStrm, stdout);
  makePerm(out);
  checkAll();
  streams();
  values();
  strings();
  lists();
  MTaskIni();
  pipe = poly::New(Pipe, 16);
  sem = poly::New(Sema4, 0);
  InstTask(safety, 3);
  InstTask(taskOne, 1);
  InstTask(taskTwo, 1);
  t1 = GetTask(taskOne);
  t2 = GetTask(taskTwo);
  t3 = GetTask(safety);
  checkAll();
  Schedule(nullptr);
  std::abort();  // the hand-over never returns
}
