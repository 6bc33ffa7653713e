// Introspection on the test classes: the class lines, owners and paths, polyNull, empty tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/introspect.h"
#include "core/poly.h"
#include "tests/core/sink.h"
#include "tests/core/testclasses.h"

namespace {

// Wide(Mid, Top): Base is no direct parent but lies below both parents, so a
// call takes it through the later one, Top, and on through Top's Mid.
pClass<> Wide;

object wideNew(object instance) {
  pNewScope scope(Wide);
  makeInst(Wide, &instance);
  poly::New(Mid, 1);
  poly::New(Top, 2);
  return instance;
}

pClass<> Nameless;

void installAll() {
  installTestClasses();
  const char* names[] = {"Base", "Mid", "Other", "Top", "Lone"};
  object classes[] = {Base, Mid, Other, Top, Lone};
  for (int i = 0; i < 5; ++i) pNameClass(classes[i], names[i]);

  Sink_Install();

  poly::New(pMinusOne, 0, 0, &Wide.h, {Mid, Top});
  addPNew(Wide, wideNew);
  rcsAlias(Wide, Wide);
  pNameClass(Wide, "Wide");

  poly::New(pMinusOne, 0, 2, &Nameless.h, {Lone});
  rcsAlias(Nameless, Nameless);
  // As after polyInit: only the class records and the tables are left.
  rmvAlias();
}

class Describe : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    installAll();
    object sink = poly::New(Sink);
    makePerm(sink);
    sinkText.clear();
    polyDescribe(sink);
    out = sinkText;
  }
  static std::string out;

  static std::string block(const std::string& op) { return operationBlock(out, op); }
};
std::string Describe::out;

TEST_F(Describe, ClassLinesComeInOrderOfCreation) {
  const char* expected =
      "class Base: no parents; ivSize 4\n"
      "class Mid: parents Base; ivSize 4\n"
      "class Other: no parents; ivSize 4\n"
      "class Top: parents Mid, Other; ivSize 4\n"
      "class Lone: no parents; ivSize 0\n"
      "class Sink: no parents; ivSize 0\n"
      "class Wide: parents Mid, Top; ivSize 0\n"
      "class class#8: parents Lone; ivSize 2\n"
      "operation New:\n";
  EXPECT_EQ(out.substr(0, std::string(expected).size()), expected);
}

TEST_F(Describe, EachOperationNamesItsClassesOwnersAndPaths) {
  struct Case {
    const char* op;
    const char* lines;
  } cases[] = {
      {"GetSz",
       "operation GetSz:\n  Base: own\n  Mid: from Base\n  Top: from Base through Mid\n"
       "  Lone: own\n  Wide: from Base through Top, Mid\n  class#8: from Lone\n"},
      {"GetPos",
       "operation GetPos:\n  Base: own\n  Mid: polyNull\n  Top: polyNull from Mid\n"
       "  Wide: polyNull from Mid\n"},
      {"Acc", "operation Acc:\n  Other: own\n  Top: from Other\n  Wide: from Other through Top\n"},
      {"Stat",
       "operation Stat:\n  Base: own\n  Mid: from Base\n  Other: own\n"
       "  Top: from Base through Mid\n  Wide: from Base through Top, Mid\n"},
      {"New",
       "operation New:\n  Base: own\n  Mid: own\n  Other: own\n  Top: own\n  Lone: own\n"
       "  Sink: own\n  Wide: own\n"},
      {"Puts", "operation Puts:\n  Sink: own\n"},
      {"ToChar", "operation ToChar: none\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(block(c.op), c.lines) << c.op;
}

TEST_F(Describe, ThePrintedPathIsTheOneACallTakes) {
  object w = poly::New(Wide);
  poly::GetSz(w);
  // seen is the Base part; its holders lead back up: Mid, then Top, then w.
  instType* base = pInstRec(seen);
  ASSERT_EQ(base->cls, Base.h);
  instType* mid = pInstRec(base->child);
  ASSERT_EQ(mid->cls, Mid.h);
  instType* top = pInstRec(mid->child);
  ASSERT_EQ(top->cls, Top.h);
  EXPECT_EQ(top->child, w);
}

TEST_F(Describe, OperationsFollowTheCatalogue) {
  std::vector<std::string> expected;
#define POLY_NAME(name, sigs) expected.push_back(#name);
  POLY_OPERATIONS(POLY_NAME)
#undef POLY_NAME
  std::vector<std::string> seenOps;
  for (std::size_t at = out.find("operation "); at != std::string::npos;
       at = out.find("operation ", at + 1)) {
    std::size_t from = at + 10;
    seenOps.push_back(out.substr(from, out.find(':', from) - from));
  }
  EXPECT_EQ(seenOps, expected);
}

TEST_F(Describe, NamesAreCopiedAndCanBeReplaced) {
  char buf[] = "First";
  pNameClass(Nameless, buf);
  buf[0] = 'X';
  EXPECT_STREQ(pClassName(Nameless), "First");
  pNameClass(Nameless, "Second");
  EXPECT_STREQ(pClassName(Nameless), "Second");
  int local = 0;
  EXPECT_EQ(pClassName(pObj(&local)), nullptr);  // no class record
}

}  // namespace
