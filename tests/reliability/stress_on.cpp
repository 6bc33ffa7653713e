// Linked into a test executable: the collector's stress setting on, and the registry checked after
// each test.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "core/collector_internal.h"
#include "tests/support/invariants.h"

namespace {

// After every test the registry and every registered instance's parts must
// still hold together; a broken invariant ends the run with its reason.
class RegistryCheck : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo& test) override {
    std::string why = checkRegistry();
    if (why.empty()) return;
    std::fprintf(stderr, "after %s.%s: invariant broken: %s\n", test.test_suite_name(), test.name(),
                 why.c_str());
    std::abort();
  }
};

// Every creation first runs an emergency pass: an instance nobody uses is
// gone after at most four more creations.
const bool stressOn = [] {
  pStressCollect = true;
  ::testing::UnitTest::GetInstance()->listeners().Append(new RegistryCheck);
  return true;
}();

}  // namespace
