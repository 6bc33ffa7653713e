// Introspection on the library's own classes after polyInit, a program's class installed with them.
#include <gtest/gtest.h>

#include <string>

#include "classes/string.h"
#include "core/introspect.h"
#include "core/poly.h"
#include "core/polyini.h"
#include "mtask/pipeobj.h"
#include "tests/core/sink.h"

namespace {

class Library : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    polyInit({Sink_Install});
    object sink = poly::New(Sink);
    makePerm(sink);
    polyDescribe(sink);
    out = sinkText;
  }
  static std::string out;

  static std::string block(const std::string& op) { return operationBlock(out, op); }
  static bool has(const std::string& op, const std::string& line) {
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
    ASSERT_NE(found, std::string::npos) << line;
    at = found + 1;
  }
  EXPECT_LT(at, out.find("operation New:"));
}

TEST_F(Library, OwnersAndPathsOfTheLibrarysInheritance) {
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
  for (const char* op : {"Err", "ToChar", "ToSInt", "ToUSInt"})
    EXPECT_EQ(block(op), std::string("operation ") + op + ": none\n");
}

TEST_F(Library, WhatIsPrintedIsWhatACallDoes) {
  // Acc on a pipe counts the tasks waiting for its lock; polyNull answers the pipe itself.
  object p = poly::New(Pipe, 16);
  EXPECT_EQ(pVal(poly::Acc(p)), 0);
  EXPECT_EQ(poly::GetEl(p, 0), p);
  object s = poly::New(String, "abc");
  EXPECT_STREQ(pPtr<const char>(poly::Acc(s)), "abc");
  poly::Kill(p);
}

}  // namespace
