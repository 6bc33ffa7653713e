// Introspection on the library's own classes after polyInit, a program's class installed with them.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "classes/installers.h"
#include "core/alias_internal.h"
#include "core/introspect.h"
#include "core/poly.h"
#include "core/polyini.h"
#include "mtask/installers.h"
#include "mtask/mtask.h"
#include "tests/core/sink.h"

namespace {

// Starts the library once with the Sink class added, captures the full description as text, and
// lets the tests search it. Two tests check that text, for the class tree and for the inheritance
// paths. The others go past it: one searches the operation tables themselves for each class's own
// routines, and the last makes real calls to confirm that the printed routes are the ones taken.
class Library : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Sink has to be installed before an object of it can be made to receive the description.
    polyInit({Sink_Install});
    object sink = poly::New(Sink);
    // Permanent, so that the collector does not release the sink while it is still being written
    // to.
    makePerm(sink);
    polyDescribe(sink);
    out = sinkText;
  }
  static std::string out;

  static std::string block(const std::string& op) { return operationBlock(out, op); }
  static bool has(const std::string& op, const std::string& line) {
    // The newlines on both sides demand a whole line: "  String: from Dyn" does not match "
    // String: from Dyn through Array".
    return block(op).find("\n" + line + "\n") != std::string::npos;
  }
};
std::string Library::out;

TEST_F(Library, TheClassTreeInInstallOrderWithTheProgramsClassLast) {
  const char* expected =
      "class LInt: no parents; ivSize 4\n"
      "class Dyn: no parents; ivSize ";  // Dyn sizes its class record for each block
  EXPECT_EQ(out.substr(0, std::string(expected).size()), expected);
  const char* tree[] = {
      "class Array: parents Dyn;",         "class String: parents Array;",
      "class Stream: no parents;",         "class StdStrm: no parents;",
      "class DLLink: no parents;",         "class DLList: parents DLLink;",
      "class Thread: parents DLLink;",     "class Sema4: parents DLList;",
      "class Pipe: parents Sema4, Array;", "class Sink: no parents;",
  };
  std::size_t at = 0;
  for (const char* line : tree) {
    std::size_t found = out.find(std::string("\n") + line, at);
    // This must stop the test, since npos + 1 wraps to 0 and the next search would start again
    // from the top.
    ASSERT_NE(found, std::string::npos) << line;
    // The next search starts behind this match, so a class printed too early is not found and the
    // order is checked as well.
    at = found + 1;
  }
  EXPECT_LT(at, out.find("operation New:"));
}

TEST_F(Library, OwnersAndPathsOfTheLibrarysInheritance) {
  // In a path, "from" names the class that owns the routine and "through" lists the classes
  // between, nearest first: Pipe reaches DLLink's Set by way of Sema4 and then DLList.
  struct Case {
    const char* op;
    const char* line;
  } cases[] = {
      {"Acc", "  Pipe: from DLList through Sema4"},  // the Sema4 side comes first
      {"Acc", "  String: from Dyn through Array"},
      {"Acc", "  Sema4: from DLList"},
      {"GetEl", "  Pipe: polyNull"},
      {"PutEl", "  Pipe: polyNull"},
      {"ReSz", "  Pipe: polyNull"},
      {"ClrErr", "  Array: polyNull"},
      {"ClrErr", "  String: polyNull from Array"},
      {"Getc", "  Pipe: from Array"},
      {"GetSz", "  Pipe: from Dyn through Array"},
      {"GetSz", "  String: own"},
      {"Wait", "  Pipe: from Sema4"},
      {"Set", "  Pipe: from DLLink through Sema4, DLList"},
      {"Pause", "  Thread: own"},
      {"Puts", "  Sink: own"},
  };
  for (const Case& c : cases) EXPECT_TRUE(has(c.op, c.line)) << c.op << ": " << c.line;
  // No class registers these four, so the whole block is the single "none" line.
  for (const char* op : {"Err", "ToChar", "ToSInt", "ToUSInt"})
    EXPECT_EQ(block(op), std::string("operation ") + op + ": none\n");
}

// Each operation's own registrations, class by class in install order: the
// classes whose record names themselves as owner, "(polyNull)" where that is
// the no-op. Everything else in the tables is inherited.
TEST_F(Library, EachClassRegistersItsOwnRoutinesAndNoOthers) {
  // Names are separated by one space and stand in the order of the classes array below, because
  // the string compared with them is built by walking it.
  const std::map<std::string, std::string> expected = {
      {"New", "LInt Dyn Array String Stream StdStrm DLLink DLList Thread Sema4 Pipe"},
      {"Kill", "DLLink DLList Thread Sema4 Pipe"},
      {"Err", ""},
      {"Set", "LInt String DLLink"},
      {"Acc", "LInt Dyn StdStrm DLLink DLList Thread"},
      {"Add", "String DLList"},
      {"Put", "LInt String"},
      {"Get", "String"},
      {"Rmv", "DLList"},
      {"Ins", "DLList"},
      {"ReSz", "Dyn Array Pipe(polyNull)"},
      {"Stat", "Stream StdStrm"},
      {"Putc", "Array Stream StdStrm"},
      {"Getc", "Array Stream StdStrm"},
      {"Puts", "Stream StdStrm"},
      {"Gets", "Stream StdStrm"},
      {"Scan", "StdStrm"},
      {"Read", "Stream StdStrm"},
      {"Next", "DLList"},
      {"Prev", "DLList"},
      {"Look", "DLList"},
      {"Used", "Thread"},
      {"SetP", "Thread"},
      {"GetP", "Thread"},
      {"Wait", "Sema4"},
      {"ToStd", "LInt"},
      {"ToAlt", "LInt"},
      {"GetSz", "Dyn String"},
      {"GetEl", "Array Thread Pipe(polyNull)"},
      {"PutEl", "Array Pipe(polyNull)"},
      {"UnGet", "Stream StdStrm"},
      {"Print", "Stream StdStrm"},
      {"Write", "Stream StdStrm"},
      {"UnLnk", "DLList"},
      {"Pause", "Thread"},
      {"Ready", "Thread"},
      {"Block", "Thread"},
      {"InUse", "Thread"},
      {"IsBlk", "Thread"},
      {"IsCur", "Thread"},
      {"Query", "Sema4"},
      {"GetRd", "Pipe"},
      {"GetWr", "Pipe"},
      {"ToChar", ""},
      {"ToSInt", ""},
      {"ToLInt", "LInt"},
      {"GetESz", "LInt Array"},
      {"GetNel", "Array"},
      {"GetPos", "Array Stream StdStrm"},
      {"SetPos", "Array Stream StdStrm"},
      {"ClrErr", "Array(polyNull) Stream StdStrm"},
      {"Signal", "Sema4"},
      {"ToUSInt", ""},
  };
  // Sink is left out, so its own routines, such as Puts, do not appear in the expected lists.
  const std::pair<const char*, object> classes[] = {
      {"LInt", LInt},     {"Dyn", Dyn},         {"Array", Array},   {"String", String},
      {"Stream", Stream}, {"StdStrm", StdStrm}, {"DLLink", DLLink}, {"DLList", DLList},
      {"Thread", Thread}, {"Sema4", Sema4},     {"Pipe", Pipe},
  };
  struct Table {
    const char* op;
    const pRcdType* PR;
    std::int16_t NA;
  };
#define POLY_TABLE(name, sigs) Table{#name, p##name##PR, p##name##NA},
  // The macro makes one row for each operation in the library's list, for example "Getc" with
  // pGetcPR and pGetcNA. An operation added there without an entry in expected fails the lookup
  // below.
  const Table tables[] = {POLY_OPERATIONS(POLY_TABLE)};
#undef POLY_TABLE
  for (const Table& t : tables) {
    std::string own;
    for (auto [name, cls] : classes) {
      const pRcdType* e = pSearch(t.PR, t.NA, cls);
      // An inherited record names another class as its owner. Pipe's Getc belongs to Array, so
      // Pipe is skipped there, while its ReSz is its own and is written "Pipe(polyNull)".
      if (!e || e->owner != cls) continue;
      own += (own.empty() ? "" : " ") + std::string(name) + (pIsNull(e->pRtn) ? "(polyNull)" : "");
    }
    auto want = expected.find(t.op);
    ASSERT_NE(want, expected.end()) << t.op;
    EXPECT_EQ(own, want->second) << t.op;
  }
  // Thread's Pause is the scheduler's own entry point; pErase brings it to the type the table
  // stores so that the two compare.
  EXPECT_EQ(pSearch(pPausePR, pPauseNA, Thread)->pRtn, pErase(Schedule));
  // Start-up ends by discarding the registry that inheritance needed.
  EXPECT_EQ(aliRoot, nullptr);
  EXPECT_EQ(numClass, 0);
}

TEST_F(Library, WhatIsPrintedIsWhatACallDoes) {
  // Acc on a pipe counts the tasks waiting for its lock; polyNull answers the pipe itself.
  object p = poly::New(Pipe, 16);
  // No task waits on a new pipe, so the count is 0; Array's routine would have given the address
  // of its data instead.
  EXPECT_EQ(pVal(poly::Acc(p)), 0);
  EXPECT_EQ(poly::GetEl(p, 0), p);
  object s = poly::New(String, "abc");
  // String has no Acc of its own, so this call shows the path from Dyn through Array reaching the
  // characters.
  EXPECT_STREQ(pPtr<const char>(poly::Acc(s)), "abc");
  poly::Kill(p);
}

}  // namespace
