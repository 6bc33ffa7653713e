// A C++ program that uses the C header next to <poly.h>: it starts with polyInit, and a
// poly_init after it names the classes for the C calls without installing them again.
#include <gtest/gtest.h>

#include <poly.h>

#include <cstdlib>

#include "capi/poly_c.h"
#include "tests/support/child.h"

namespace {

struct CxxInit : ::testing::Environment {
  void SetUp() override { polyInit(); }
};
const auto* const cxxInit = ::testing::AddGlobalTestEnvironment(new CxxInit);

TEST(CapiMixed, PolyInitAfterPolyInitNamesTheClasses) {
  EXPECT_CHILD_PASSED(runChild([] {
    object before = poly::New(String, "made before");
    makePerm(before);
    CHILD_CHECK(poly_String == nullptr);  // only poly_init sets the C names
    object stringClass = String;
    poly_init();
    CHILD_CHECK(String.h == stringClass);  // not installed a second time
    CHILD_CHECK(poly_String == String.h && poly_Queue == Queue.h && poly_LInt == LInt.h);
    // The classes are the same ones: what was made before still answers.
    CHILD_CHECK(pVal(poly_getsz(before)) == 11);
    CHILD_CHECK(poly_part(poly_String, poly_new_string("x")) != nullptr);
  }));
}

TEST(CapiMixed, SecondStartUpsRefused) {
  const char* again = "called again; the library is started already (start it once, first thing)\n";
  struct Row {
    const char* fn;
    void (*call)();
  } rows[] = {
      {"poly_init: ",
       [] {
         poly_init();
         poly_init();
       }},
      {"poly_init_with: ", [] { poly_init_with(nullptr, 0); }},
  };
  for (const Row& r : rows) {
    ChildResult res = runChild([&] {
      unsetenv("POLY_DIAG");
      r.call();
    });
    EXPECT_TRUE(aborted(res)) << r.fn;
    EXPECT_EQ(res.err, std::string(r.fn) + again);
  }
}

}  // namespace
