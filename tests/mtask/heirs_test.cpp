// Heirs of the kernel's and the list's classes: an inherited Kill, Wait, Signal or list step
// acts on the part of the class that owns it, whatever the receiver's class. Each script runs
// on a plain instance and on heirs of one, two and three parents (and one built on an heir), in
// a child under the kernel, and every heir must answer as the plain instance does.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "classes/dllink.h"
#include "classes/dllist.h"
#include "classes/dynobj.h"
#include "classes/lintobj.h"
#include "core/poly.h"
#include "mtask/pipeobj.h"
#include "tests/mtask/kernel.h"
#include "tests/support/collect.h"

namespace {

// The bases, and for each the heirs built on it: {B}, {LInt, B}, {LInt, Dyn, B}, and
// {Dyn, {LInt, B}}, whose base part lies two steps down. Kill's dispatch hands an inherited
// Kill the whole heir; every other operation gets the base part.
enum Base { sema4Base, pipeBase, listBase, threadBase, baseCount };
enum Shape { oneParent, twoParents, threeParents, onAnHeir, shapeCount };
const char* const baseNames[baseCount] = {"Sema4", "Pipe", "DLList", "Thread"};
const char* const shapeNames[shapeCount] = {"OneParent", "TwoParents", "ThreeParents", "OnAnHeir"};
pClass<std::int16_t> heirs[baseCount][shapeCount];

// Records for the lists: a link part and a letter, with one, two and three parents.
pClass<char> records[3];

// An heir's own variables are all ones, so that a routine that took them for its base's would
// meet nonsense: a running Thread, a list of 65535 records, streams at the all-bits handle. The
// two-parent heirs have none: a routine that read past their parts would leave the record.
struct HeirVars {
  unsigned char ones[32];
};
struct RecordVars {
  char name;
};

// A part of `parent` for the instance being made; `arg` is the base's New argument.
object newPart(object parent, std::int16_t arg) {
  if (parent == LInt.h) return poly::New(LInt, 0x12345);  // read as a count: 0x2345 records
  if (parent == Dyn.h) return poly::New(Dyn, 24);
  if (parent == DLLink.h) return poly::New(DLLink, nullptr, nullptr);
  if (parent == DLList.h) return poly::New(DLList);
  if (parent == Sema4.h) return poly::New(Sema4, arg);
  if (parent == Pipe.h) return poly::New(Pipe, static_cast<std::uint16_t>(arg));
  if (parent == Thread.h) return poly::New(Thread, arg);
  return poly::New(pClass<std::int16_t>{parent}, arg);  // one of the heirs
}

// The New of every test class: the receiver is the class; its parts in parent order.
object newParts(object instance, std::int16_t arg) {
  object cls = instance;
  pNewScope scope(cls);
  void* own = makeInst(cls, &instance);
  std::memset(own, 0xFF, pClassRec(cls)->ivSize);
  for (int i = 0; i < pClassRec(cls)->numPar; ++i)
    if (!newPart(pParents(cls)[i], arg)) return unmakeInst(instance);
  return instance;
}

object newRecord(object instance, char name) {
  object r = newParts(instance, 0);
  if (r) pInstVars<RecordVars>(r)->name = name;
  return r;
}

void installHeirs() {
  const object bases[baseCount] = {Sema4, Pipe, DLList, Thread};
  for (int b = 0; b < baseCount; ++b) {
    pClass<std::int16_t>* h = heirs[b];
    auto install = [&](Shape s, std::uint16_t ivSize, std::initializer_list<object> parents) {
      std::string name = std::string(baseNames[b]) + shapeNames[s];
      pInstallClass(h[s], name.c_str(), 0, ivSize, parents, newParts, [] {});
    };
    install(oneParent, sizeof(HeirVars), {bases[b]});
    install(twoParents, 0, {LInt, bases[b]});
    install(threeParents, sizeof(HeirVars), {LInt, Dyn, bases[b]});
    install(onAnHeir, sizeof(HeirVars), {Dyn, h[twoParents]});
  }
  auto record = [](int i, std::initializer_list<object> parents) {
    pInstallClass(records[i], "Record", 0, sizeof(RecordVars), parents, newRecord, [] {});
  };
  record(0, {DLLink});
  record(1, {LInt, DLLink});
  record(2, {LInt, Dyn, DLLink});
}

// The task every script runs as.
void mainTask();

// What the scripts work on, and what they wrote so far.
object subject = nullptr;
std::string seen;
bool subjectKilled = false;

// One entry of the transcript. Its pieces are taken in order: each may be the answer of an
// operation, and the elements of a braced list are evaluated left to right.
std::string joined(std::initializer_list<std::string> pieces) {
  std::string s;
  for (const std::string& p : pieces) s += p;
  return s;
}
void note(std::initializer_list<std::string> pieces) { seen += joined(pieces) + " "; }
std::string num(object o) { return std::to_string(pVal(o)); }
// An answer: the subject (or the part of it that a routine ran on), null, -1 or a number.
std::string said(object o, object base) {
  if (o == subject || (base && o == getAinst(base, subject))) return "r";
  if (o == pMinusOne) return "-1";
  if (o && o == GetTask(mainTask)) return "task";
  return num(o);
}

// A script runs as the task `mainTask`, slot 1 at priority 1; `waiter1` and `waiter2` (slots 2
// and 3) serve the semaphore script. Each ends with the subject killed and the platform heap
// as it was before the subject was made, once the collector has had the killed instances that
// were registered (a pipe's streams are permanent, and the collector holds their entries).
std::size_t heapBefore = 0;
void heapNote() {
  collectUnused();
  note({heapInUse() == heapBefore ? "heap as before" : "heap changed"});
}

object me() { return self(mainTask); }

// The count of a list, or of a semaphore's waiters. Acc is asked of the list part: an heir whose
// first parent is LInt or Dyn inherits their Acc, the first parent's routine winning.
std::string waiting(object r) { return num(poly::Acc(getAinst(DLList, r))); }

// Wait, Signal, TimedWait and Kill with tasks blocking and woken: count 1, the main task takes
// the unit, two waiters block, a Signal hands it to the first, Kill readies the second.
void semaphoreScript(object base) {
  object r = subject;
  note({"count ", num(poly::Query(r))});
  note({"wait ", said(poly::Wait(r, me()), base), " count ", num(poly::Query(r))});
  note({"timed ", std::to_string(TimedWait(r, me(), 0))});
  poly::Pause(me());  // both waiters block
  note({"waiting ", waiting(r)});
  note({"first slot ", num(poly::GetEl(poly::Look(r)))});
  poly::Signal(r, me());  // the first waiter takes the unit and runs
  note({"waiting ", waiting(r), " count ", num(poly::Query(r))});
  subjectKilled = true;
  note({"kill ", poly::Kill(r) == r ? "r" : "?"});
  note({"slot 3 blocked ", num(poly::IsBlk(SlotTask(3)))});
  poly::Pause(me());  // the second waiter returns from its Wait
  heapNote();
}

void waiter(const char* name, TRtnType tm) {
  note({name, "?"});
  poly::Wait(subject, self(tm));
  note({name, "+", subjectKilled ? "" : " count " + num(poly::Query(subject))});
  for (;;) poly::Pause(self(tm));
}
void waiter1() { waiter("1", waiter1); }
void waiter2() { waiter("2", waiter2); }

std::string nameOf(object record) {
  return record ? std::string(1, pInstVars<RecordVars>(record)->name) : "-";
}

// The list steps on the subject's list (a DLList's own, a semaphore's waiting list), with
// records of one, two and three parents; the view walks, is left on a record taken off, and
// is dropped by a Look on the empty list, so that a Next after the record's Kill reads nothing.
void listScript(object base) {
  object l = subject;
  object a = poly::New(records[0], 'A');
  object b = poly::New(records[1], 'B');
  object c = poly::New(records[2], 'C');
  object d = poly::New(records[0], 'D');
  note({"add ", said(poly::Add(l, a), base), said(poly::Add(l, b), base),
        said(poly::Ins(l, c), base), " again ", said(poly::Add(l, a), base), " count ",
        waiting(l)});
  note({"walk ", nameOf(poly::Look(l)), nameOf(poly::Next(l)), nameOf(poly::Next(l)),
        nameOf(poly::Next(l)), nameOf(poly::Prev(l))});
  note({"unlnk ", said(poly::UnLnk(l, a), base), " count ", waiting(l)});
  note({"taken ", nameOf(poly::Look(l)), nameOf(poly::Next(l)), nameOf(poly::Rmv(l)),
        nameOf(poly::Rmv(l)), nameOf(poly::Rmv(l))});
  std::string empty = joined({nameOf(poly::Next(l)), nameOf(poly::Look(l))});  // B was viewed
  poly::Kill(b);
  poly::Add(l, d);
  note({"view ", empty, nameOf(poly::Next(l)), nameOf(poly::Prev(l)), nameOf(poly::Look(l)),
        nameOf(poly::Rmv(l)), " count ", waiting(l)});
  for (object x : {a, c, d}) poly::Kill(x);
  subjectKilled = true;
  note({"kill ", said(poly::Kill(l), nullptr)});
  heapNote();
}

// The pipe's own: its streams over its buffer, the masked element access, and Kill, which
// kills the streams once.
void pipeScript(object base) {
  object p = subject;
  object rd = poly::GetRd(p), wr = poly::GetWr(p);
  note({"streams ", rd != wr && rd && wr ? "two" : "?"});
  poly::Wait(p, me());
  poly::SetPos(wr, 0);
  poly::Puts(wr, "pass 7");
  poly::SetPos(rd, 0);
  char text[16] = {};
  poly::Gets(rd, text, 15);
  poly::Signal(p, me());
  note({"read ", text, " count ", num(poly::Query(p))});
  note({"size ", num(poly::GetNel(p)), " masked ", said(poly::GetEl(p, 0), base), " waiting ",
        waiting(p)});
  subjectKilled = true;
  note({"kill ", poly::Kill(p) == p ? "r" : "?"});
  heapNote();
}

// A Thread's bits, priority and slot; its Kill (not the running task's) changes nothing; as a
// record it comes back whole from a list, and a semaphore's Kill readies it.
void threadScript(object base) {
  object t = subject;
  auto bits = [&] {
    return joined(
        {num(poly::InUse(t)), num(poly::IsBlk(t)), num(poly::IsCur(t)), " p", num(poly::GetP(t))});
  };
  note({"slot ", num(poly::GetEl(t)), " bits ", bits()});
  note({"setp ", said(poly::SetP(t, 2), base), said(poly::Used(t), base), " bits ", bits()});
  note({"flips ", said(poly::Block(t), base), said(poly::Ready(t), base), " bits ", bits()});
  poly::Block(t);
  poly::Ready(t);
  note({"state ", poly::Acc(getAinst(Thread, t)) ? "kept" : "?"});
  note({"kill ", said(poly::Kill(t), base), " bits ", bits()});
  object l = poly::New(DLList);
  poly::Add(l, t);
  note({"listed ", said(poly::Look(l), nullptr), said(poly::Rmv(l), nullptr)});
  poly::Kill(l);
  object s = poly::New(Sema4, 0);
  poly::Block(t);
  poly::Add(s, t);
  poly::Kill(s);  // t, blocked in its waiting list, is made ready
  note({"woken bits ", bits(), " queued ", num(poly::Acc(taskSys[2])), " ",
        said(poly::Rmv(taskSys[2]), nullptr)});
  poly::Kill(pMinusOne, t);  // a Thread's own Kill never releases it: the core's does
  heapNote();
}

enum Script { semaphore, list, pipe, thread };
const char* const scriptNames[] = {"Semaphore", "List", "Pipe", "Thread"};
void (*const scripts[])(object) = {semaphoreScript, listScript, pipeScript, threadScript};
const object* const baseClasses[baseCount] = {&Sema4.h, &Pipe.h, &DLList.h, &Thread.h};

Script running = list;
Base runningBase = listBase;
void mainTask() {
  scripts[running](*baseClasses[runningBase]);
  finish(seen);
}

object makePlain(Base b) {
  switch (b) {
    case sema4Base:
      return poly::New(Sema4, 1);
    case pipeBase:
      return poly::New(Pipe, 16);
    case listBase:
      return poly::New(DLList);
    default:
      return poly::New(Thread, 5);
  }
}
std::int16_t heirArg(Base b) {
  const std::int16_t args[baseCount] = {1, 16, 0, 5};
  return args[b];
}

// What the script wrote on the subject that `make` gives.
template <class Make>
ChildResult runScript(Script s, Base b, Make make) {
  return runKernel(
      [&] {
        running = s;
        runningBase = b;
        InstTask(mainTask, 1);
        if (s == semaphore) {
          InstTask(waiter1, 1);
          InstTask(waiter2, 1);
        }
        // One subject made and killed first: what the core keeps of it (the collector's
        // registry, grown for a pipe's streams) is then in place before the count.
        object first = make();
        if (b == threadBase) {
          poly::Kill(pMinusOne, first);
        } else {
          poly::Kill(first);
        }
        collectUnused();
        heapBefore = heapInUse();
        subject = make();
      },
      [] {
        installKernel();
        static bool done = false;
        if (!done) installHeirs();
        done = true;
      });
}

struct Case {
  Script script;
  Base base;
  Shape shape;
};
std::string caseName(const Case& c) {
  return std::string(scriptNames[c.script]) + "On" + baseNames[c.base] + shapeNames[c.shape];
}
void PrintTo(const Case& c, std::ostream* os) { *os << caseName(c); }

class Heirs : public ::testing::TestWithParam<Case> {};

TEST_P(Heirs, AnswerAsThePlainInstance) {
  Case c = GetParam();
  ChildResult plain = runScript(c.script, c.base, [&] { return makePlain(c.base); });
  ChildResult heir = runScript(c.script, c.base,
                               [&] { return poly::New(heirs[c.base][c.shape], heirArg(c.base)); });
  EXPECT_CHILD_PASSED(plain);
  EXPECT_CHILD_PASSED(heir);
  EXPECT_EQ(heir.out, plain.out);
  EXPECT_NE(plain.out.find("heap as before"), std::string::npos) << plain.out;
}

std::vector<Case> allCases() {
  const std::vector<std::pair<Script, Base>> runs = {
      {semaphore, sema4Base}, {list, sema4Base}, {semaphore, pipeBase}, {list, pipeBase},
      {pipe, pipeBase},       {list, listBase},  {thread, threadBase}};
  std::vector<Case> cases;
  for (auto [s, b] : runs)
    for (int shape = 0; shape < shapeCount; ++shape) cases.push_back({s, b, Shape(shape)});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(, Heirs, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Case>& i) { return caseName(i.param); });

// The plain instances' transcripts, as the classes' headers describe them: the heirs are held
// to these through the table above. The list's view is dropped by the Look on the empty list, so
// the Next after B's Kill reads nothing ("view ----DD").
TEST(PlainInstances, AnswerAsTheirHeadersSay) {
  struct Want {
    Script script;
    Base base;
    const char* out;
  };
  const char* listOut =
      "add -1-1-1 again 0 count 3 walk CAB-A unlnk -1 count 2 taken CBCB- "
      "view ----DD count 0 kill %s heap as before ";
  for (Want w :
       {Want{semaphore, sema4Base,
             "count 1 wait task count 0 timed 0 1? 2? waiting 2 first slot 2 1+ count 0 "
             "waiting 1 count 0 kill r slot 3 blocked 0 2+ heap as before "},
        Want{list, listBase, "-1"}, Want{list, sema4Base, "r"},
        Want{pipe, pipeBase,
             "streams two read pass 7 count 1 size 16 masked r waiting 0 kill r heap "
             "as before "},
        Want{thread, threadBase,
             "slot 5 bits 000 p3 setp rr bits 100 p2 flips rr bits 124 p2 state kept "
             "kill 0 bits 100 p2 listed rr woken bits 100 p2 queued 1 r heap as before "}}) {
    std::string want = w.out;
    if (w.script == list) {
      char text[256];
      std::snprintf(text, sizeof text, listOut, w.out);
      want = text;
    }
    ChildResult got = runScript(w.script, w.base, [&] { return makePlain(w.base); });
    EXPECT_CHILD_PASSED(got);
    EXPECT_EQ(got.out, want) << scriptNames[w.script] << " on " << baseNames[w.base];
  }
}

}  // namespace
