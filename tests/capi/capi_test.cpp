// The C interface: each group of routines called from C (calls.c, C11), classes of the
// program's own made in C with one, two and three parents, the refusals with the C++ caller's
// texts, numbers out of range refused rather than cut, the kernel from C.
#include <gtest/gtest.h>

#include <poly.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include "core/stats.h"
#include "tests/capi/calls.h"
#include "tests/support/child.h"

namespace {

// One start-up for the process, with the C classes: poly_init_with from C.
struct CInit : ::testing::Environment {
  void SetUp() override { c_init(); }
};
const auto* const cInit = ::testing::AddGlobalTestEnvironment(new CInit);

std::string logOf(void (*f)(char*, size_t)) {
  char buf[1024] = "";
  f(buf, sizeof buf);
  return buf;
}

TEST(CapiOps, ValuesFromC) {
  EXPECT_EQ(logOf(c_values),
            "LInt -42\n"
            "LInt hex 7fffffff\n"
            "LInt size 4\n"
            "String abc 3\n"
            "Add answers itself 1\n"
            "String abcdef 6\n"
            "String xy\n"
            "String null text 1\n"
            "Dyn 10\n"
            "Dyn 20\n"
            "Array 4 x 2, [3] 513, [4] null\n");
}

TEST(CapiOps, StreamsFromC) {
  EXPECT_EQ(logOf(c_streams),
            "Gets 7-x\n\n"
            "Scan 0 0\n"
            "Read 5 line\n\n"
            "Getc z\n"
            "Getc at end 1\n"
            "UnGet q\n"
            "Getc q\n"
            "Array pos 1 getc b\n"
            "Array outside 1\n"
            "Pipe through\n\n");
}

TEST(CapiOps, ListsFromC) {
  EXPECT_EQ(logOf(c_lists),
            "count 2\n"
            "look b 1 next a 1\n"
            "prev b 1\n"
            "links of a 1\n"
            "a's back link is b's 1\n"
            "unlnk 1 rmv a 1\n"
            "empty 0\n"
            "killed alive 0\n");
}

// The same calls from C and from C++ answer alike, null texts included.
TEST(CapiOps, NullTextsAnswerAsInCxx) {
  EXPECT_EQ(c_new_string(nullptr), poly::New(String, nullptr));
  EXPECT_EQ(c_new_string(nullptr), nullptr);
  object err = poly::New(StdStrm, stderr);
  EXPECT_EQ(c_puts(err, nullptr), poly::Puts(err, nullptr));
  EXPECT_EQ(c_new_lint(INT32_MIN) ? *pPtr<std::int32_t>(poly::Acc(c_new_lint(INT32_MIN))) : 0,
            INT32_MIN);
  EXPECT_EQ(*pPtr<std::int32_t>(poly::Acc(c_new_lint(INT32_MAX))), INT32_MAX);
  // Sizes that fit are handed on unchanged: the class answers as it answers C++.
  EXPECT_EQ(c_new_dyn(65535) == nullptr, poly::New(Dyn, std::uint16_t{65535}) == nullptr);
  EXPECT_EQ(pVal(poly::GetSz(c_new_dyn(0))), pVal(poly::GetSz(poly::New(Dyn, 0))));
  object s = c_new_sema4(-32768);
  EXPECT_EQ(pVal(poly::Query(s)), -32768);
  poly::Kill(s);
}

TEST(CapiOwn, ClassesOfOneTwoAndThreeParents) {
  std::int32_t labels = c_made(c_Label), gauges = c_made(c_Gauge);
  EXPECT_EQ(logOf(c_own),
            "counter next 6\n"
            "counter label size 6\n"
            "gauge next 13\n"
            "gauge units 2\n"
            "gauge get masked 1\n"
            "gauge put [gauge #1][gauge #2]\n");
  EXPECT_EQ(c_made(c_Label), labels + 1);  // the Gauge's Label part
  EXPECT_EQ(c_made(c_Gauge), gauges + 1);
  EXPECT_STREQ(pClassName(c_Gauge), "Gauge");
  ASSERT_EQ(pClassRec(c_Gauge)->numPar, 3);
  EXPECT_EQ(pParents(c_Gauge)[0], c_Label);
  EXPECT_EQ(pParents(c_Gauge)[1], LInt);
  EXPECT_EQ(pParents(c_Gauge)[2], Sema4);
}

// A C++ caller reaches the C routines through the same dispatch, inherited ones on their part.
TEST(CapiOwn, CxxCallsReachTheCRoutines) {
  object c = c_new_counter("pears", 10, 5);
  pHold hold(c);
  EXPECT_EQ(pVal(poly::Next(c)), 15);
  EXPECT_STREQ(pPtr<const char>(poly::ToStd(c)), "15");  // LInt's, on the LInt part
  object g = c_new_gauge("g", 0, 4);
  EXPECT_EQ(pVal(poly::Next(g)), 5);
  object label = poly::New(String, "");
  pHold holdLabel(label);
  object arr = poly::New(Array, 32, 1);
  pHold holdArr(arr);
  object st = poly::New(Stream, arr, "w");
  pHold holdSt(st);
  poly::Put(g, st);  // Label's C routine, run on the Gauge's Label part
  EXPECT_STREQ(pPtr<const char>(poly::Acc(arr)), "[g #1]");
  EXPECT_EQ(getAinst(c_Label, g), pParts(g)[0]);
  poly::Kill(g);
}

// Each argument shape arrives in the C routine with its real type and value.
TEST(CapiOwn, ArgumentsArriveWithTheirTypes) {
  object p = c_new_probe();
  makePerm(p);
  char buf[16] = "";
  object f = nullptr, b = nullptr;
  struct Row {
    const char* expected;
    std::function<object()> call;
  } rows[] = {
      {"Set -2147483648", [&] { return poly::Set(p, INT32_MIN); }},
      {"Acc links", [&] { return poly::Acc(p, &f, &b); }},
      {"Add txt", [&] { return poly::Add(p, "txt"); }},
      {"ReSz 65535", [&] { return poly::ReSz(p, std::uint16_t{65535}); }},
      {"Putc -7", [&] { return poly::Putc(p, -7); }},
      {"Gets -300", [&] { return poly::Gets(p, buf, std::int16_t{-300}); }},
      {"Print 42/q", [&] { return poly::Print(p, "%d/%s", 42, "q"); }},
      {"Read 2 x 3", [&] { return poly::Read(p, buf, 2, 3); }},
      {"Write 3 x 2: abcdef", [&] { return poly::Write(p, "abcdef", 3, 2); }},
      {"PutEl 65535 el", [&] { return poly::PutEl(p, std::uint16_t{65535}, "el"); }},
      {"SetP -32768", [&] { return poly::SetP(p, std::int16_t{-32768}); }},
      {"GetEl 7", [&] { return poly::GetEl(p, 7); }},
      {"UnGet 256", [&] { return poly::UnGet(p, 256); }},
      {"Wait 77", [&] { return poly::Wait(p, pNum(77)); }},
      {"SetPos 2147483647", [&] { return poly::SetPos(p, INT32_MAX); }},
      {"ReSz 40000", [&] { return c_resz(p, 40000); }},
      {"Gets 32767", [&] { return c_gets(p, buf, 32767); }},
      {"Set -2147483648", [&] { return c_set_num(p, INT32_MIN); }},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.call(), p) << r.expected;
    EXPECT_STREQ(c_probe_log(p), r.expected);
  }
  EXPECT_EQ(pVal(f), 1);
  EXPECT_EQ(pVal(b), 2);
  EXPECT_EQ(pVal(poly::Getc(p)), 'x');
  EXPECT_STREQ(c_probe_log(p), "Getc");
  // Read wrote its 2 x 3 bytes, the last Gets "got" and its zero over them.
  EXPECT_EQ(std::string(buf, 6), std::string("got\0rr", 6));
}

// A make routine that refuses leaves nothing behind: no instance, no count.
TEST(CapiOwn, RefusedPartsLeaveNothing) {
  std::int32_t counters = c_made(c_Counter), gauges = c_made(c_Gauge), labels = c_made(c_Label);
  std::int32_t before = pStats().instances;
  EXPECT_EQ(c_new_counter(nullptr, 0, 1), nullptr);  // the String part refuses a null text
  EXPECT_EQ(c_new_gauge(nullptr, 0, 1), nullptr);    // so does the Label part's, one level down
  EXPECT_LE(pStats().instances, before);
  EXPECT_EQ(c_made(c_Counter), counters);
  EXPECT_EQ(c_made(c_Gauge), gauges);
  EXPECT_EQ(c_made(c_Label), labels);
  EXPECT_NE(c_new_counter("fine", 0, 1), nullptr);
}

// The text a child wrote on standard error when it ended, with POLY_DIAG unset or set.
std::string fatalText(const std::function<void()>& call, bool diag) {
  ChildResult r = runChild([&] {
    if (diag)
      setenv("POLY_DIAG", "1", 1);
    else
      unsetenv("POLY_DIAG");
    call();
    std::fputs("returned", stderr);
  });
  EXPECT_TRUE(aborted(r)) << r.err;
  return r.err;
}

// Bad input from C meets the refusals of the same call from C++, byte for byte.
TEST(CapiRefusals, SameTextsAsTheCxxCaller) {
  struct Row {
    const char* what;
    const char* text;  // without POLY_DIAG
    std::function<void()> fromC, fromCxx;
  } rows[] = {
      {"a number as the receiver", "Bad object Instance", [] { c_getsz(pNum(12345)); },
       [] { poly::GetSz(pNum(12345)); }},
      {"a null receiver", "Bad object Instance", [] { c_put(nullptr, nullptr); },
       [] { poly::Put(nullptr, nullptr); }},
      {"a released instance", "Bad object Instance",
       [] {
         object l = poly::New(DLList);
         poly::Kill(l);
         c_look(l);
       },
       [] {
         object l = poly::New(DLList);
         poly::Kill(l);
         poly::Look(l);
       }},
      {"no routine for the class", "Bad Alias for polymorph function",
       [] { c_next(poly::New(String, "s")); }, [] { poly::Next(poly::New(String, "s")); }},
      {"the routine of another form", "Bad Alias for polymorph function",
       [] { c_set_num(c_new_counter("c", 0, 1), 5); },
       [] { poly::Set(c_new_counter("c", 0, 1), 5); }},
      {"New with the wrong arguments", "Bad object Class", [] { c_new_own(String); },
       [] { poly::New(pClass<const void*>{String}, nullptr); }},
      {"instance variables of a number", "Bad object Instance", [] { c_inst_vars(pNum(99)); },
       [] { pCheckInst(pNum(99)); }},
      {"a null item for a Queue", "QueueSend: null item\n",
       [] { c_queue_send(poly::New(Queue, 1, 4), nullptr); },
       [] { QueueSend(poly::New(Queue, 1, 4), nullptr, nullptr, 0); }},
      {"a null list for WaitAny", "WaitAny: null list\n", [] { c_wait_any_null(); },
       [] { WaitAny(nullptr, nullptr, 1, 0); }},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(fatalText(r.fromC, false), r.text) << r.what;
    EXPECT_EQ(fatalText(r.fromC, false), fatalText(r.fromCxx, false)) << r.what;
    // The second line names the same call, class and handle kind.
    std::string c = fatalText(r.fromC, true), cxx = fatalText(r.fromCxx, true);
    auto withoutHandle = [](std::string s) { return s.substr(0, s.find("(handle 0x")); };
    EXPECT_EQ(withoutHandle(c), withoutHandle(cxx)) << r.what;
  }
}

// A number the C++ call takes narrower is refused, never cut; so are calls out of their place.
TEST(CapiRefusals, NumbersOutOfRange) {
  struct Row {
    const char* text;
    std::function<void()> call;
  } rows[] = {
      {"poly_new_dyn: size 65536 out of range (0 to 65535)\n", [] { c_new_dyn(65536); }},
      {"poly_new_dyn: size -1 out of range (0 to 65535)\n", [] { c_new_dyn(-1); }},
      {"poly_new_lint: value 2147483648 out of range (-2147483648 to 2147483647)\n",
       [] { c_new_lint(2147483648LL); }},
      {"poly_set: value -9223372036854775808 out of range (-2147483648 to 2147483647)\n",
       [] { c_set_num(poly::New(LInt, 0), INT64_MIN); }},
      {"poly_resz: size 70000 out of range (0 to 65535)\n",
       [] { c_resz(poly::New(Dyn, 4), 70000); }},
      {"poly_gets: max 32768 out of range (-32768 to 32767)\n",
       [] {
         char buf[4];
         c_gets(poly::New(String, "x"), buf, 32768);
       }},
      {"poly_new_sema4: init_val -32769 out of range (-32768 to 32767)\n",
       [] { c_new_sema4(-32769); }},
      {"poly_inst_task: priority 32768 out of range (-32768 to 32767)\n",
       [] { c_inst_task(32768); }},
      {"poly_sleep: ms 2147483648 out of range (-2147483648 to 2147483647)\n",
       [] { c_sleep(2147483648LL); }},
      {"poly_wait_fd: events 40000 out of range (-32768 to 32767)\n", [] { c_wait_fd(40000); }},
      {"poly_def_null: op 0 out of range (1 to 52)\n", [] { c_def_null(c_Probe, 0); }},
      {"poly_def_null: op 53 out of range (1 to 52)\n", [] { c_def_null(c_Probe, 53); }},
      {"poly_class_make: only an installer run by poly_init_with makes a class\n",
       [] { c_class_make_late(); }},
      {"Bad object Class", [] { c_class_vars(String); }},
      {"poly_def_put: null routine\n", [] { c_def_put_null(c_Probe); }},
  };
  for (const Row& r : rows) {
    ChildResult res = runChild([&] {
      unsetenv("POLY_DIAG");
      r.call();
    });
    EXPECT_TRUE(aborted(res)) << r.text;
    EXPECT_EQ(res.err, r.text);
    EXPECT_EQ(res.out, "");
  }
}

// Calls out of their place: each names what went wrong, where before a second start-up made
// a new set of classes and the instances made before failed later with a text that named
// nothing of the cause, the variables of a library class's instance were handed out to be
// written over, and a routine registered after its class was made was dropped without a word.
TEST(CapiRefusals, CallsOutOfTheirPlace) {
  const std::string lateDef =
      ": only the class's own routine, run by poly_class_make, registers routines\n";
  struct Row {
    std::string text;
    std::function<void()> call;
  } rows[] = {
      {"poly_init: called again; the library is started already (start it once, first thing)\n",
       [] { poly_init(); }},
      {"poly_init_with: called again; the library is started already (start it once, first "
       "thing)\n",
       [] { c_init(); }},
      {"Bad object Class", [] { c_inst_vars(poly::New(String, "x")); }},
      {"Bad object Class", [] { c_inst_vars(poly::New(Sema4, 1)); }},
      {("poly_def_put" + lateDef),
       [] { poly_def_put(c_Probe, [](poly_object self, poly_object) { return self; }); }},
      {("poly_def_null" + lateDef), [] { poly_def_null(c_Probe, POLY_OP_GET); }},
      {("poly_def_null" + lateDef), [] { poly_def_null(String, POLY_OP_GET); }},
  };
  for (const Row& r : rows) {
    ChildResult res = runChild([&] {
      unsetenv("POLY_DIAG");
      r.call();
    });
    EXPECT_TRUE(aborted(res)) << r.text;
    EXPECT_EQ(res.err, r.text);
  }
  // The classes made in C keep their variables, on an instance and on the part of an heir.
  object gauge = c_new_gauge("g", 1, 2);
  EXPECT_NE(c_inst_vars(gauge), nullptr);
  EXPECT_NE(c_inst_vars(poly_part(c_Label, gauge)), nullptr);
}

TEST(CapiKernel, TasksQueuesWaitsFromC) {
  ChildResult r = runChild([] { c_kernel_run(); });
  EXPECT_TRUE(r.exited && r.exitCode == 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "arg task got 7\n"
            "sent 1\n"  // its Pause hands over to the next ready task, the producer
            "arg task sleeping 0 after its sleep\n"
            "sent 2\n"  // the queue holds one: the second send waits for the first receive
            "received 1\n"
            "sent 3\n"
            "received 2\n"
            "received 3\n"
            "timed wait 0\n"
            "producer slept, signals b\n"
            "wait any 1\n"
            "wait fd readable 1\n"
            "task states: running free\n"
            "slot 2 info 1, slot 99 0\n");
}

// The C classes stand in the class tree with their names, parents and routines' owners.
TEST(CapiStats, DescribeAndStatsText) {
  static char text[1 << 16];
  c_seeing(text, sizeof text);
  std::string t = text;
  for (const char* want :
       {"class Label: parents String;", "class Counter: parents String, LInt;",
        "class Gauge: parents Label, LInt, Sema4;", "class Probe: no parents; ivSize 96",
        "  Gauge: from Label\n", "  Gauge: polyNull from Label\n", "Object statistics\n",
        "Heap statistics\n"})
    EXPECT_NE(t.find(want), std::string::npos) << want << "\n" << t.substr(0, 2000);
}

TEST(CapiStats, SnapshotAndVersion) {
  poly_stats s;
  poly_stats_get(&s);
  pStatsType t = pStats();
  EXPECT_EQ(s.instances, t.instances);
  EXPECT_EQ(s.heap_budget, t.heap.budget);
  EXPECT_EQ(s.shft_val, t.shftVal);
  EXPECT_EQ(poly_version(), polyVersion());
  EXPECT_STREQ(poly_version_text(), polyVersionText());
  poly_task_info info;
  EXPECT_EQ(poly_task_info_of(1, &info), 0);  // no kernel in this process
  EXPECT_EQ(poly_alive(pNum(5)), 0);
  EXPECT_EQ(poly_trace_stop(), 0);  // no trace runs
  EXPECT_EQ(poly_String, String.h);
  EXPECT_EQ(poly_Queue, Queue.h);
}

}  // namespace
