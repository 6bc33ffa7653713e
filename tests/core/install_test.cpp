// The installer frame with a pParentList: the parents in order, the variables where the count
// puts them, and a parent not installed yet refused before anything is made.
#include <gtest/gtest.h>

#include "core/install.h"
#include "core/poly.h"
#include "tests/core/testclasses.h"
#include "tests/support/child.h"

namespace {

struct PairVars {
  int mark;
};

// Classes of one, two and three parents, each naming its parents once.
pClass<> Heirs[3];
using OneParent = pParentList<Top>;
using TwoParents = pParentList<Base, Lone>;
using ThreeParents = pParentList<Other, Mid, Lone>;
static_assert(pParentList<>::count == 0 && OneParent::count == 1 && TwoParents::count == 2 &&
              ThreeParents::count == 3);

// Makes one part per parent of the class, in order, then marks the variables through the
// fixed count.
template <int I, class Parents>
object newHeir(object instance) {
  pNewScope scope(Heirs[I]);
  makeInst(Heirs[I], &instance);
  for (int i = 0; i < Parents::count; ++i) {
    object parent = pParents(Heirs[I])[i];
    if (parent == Lone.h)
      poly::New(Lone);
    else
      poly::New(pClass<int>{parent}, 0);
  }
  pInstVarsAt<PairVars, Parents::count>(instance)->mark = 40 + I;
  return instance;
}

TEST(InstallFrame, AParentListGivesTheRecordItsParentsAndTheVariablesTheirPlace) {
  EXPECT_CHILD_PASSED(runChild([] {
    installTestClasses();
    pInstallClass(Heirs[0], "One", 0, sizeof(PairVars), OneParent{}, newHeir<0, OneParent>, [] {});
    pInstallClass(Heirs[1], "Two", 0, sizeof(PairVars), TwoParents{}, newHeir<1, TwoParents>,
                  [] {});
    pInstallClass(Heirs[2], "Three", 0, sizeof(PairVars), ThreeParents{}, newHeir<2, ThreeParents>,
                  [] {});
    const object parents[3][3] = {{Top}, {Base, Lone}, {Other, Mid, Lone}};
    for (int i = 0; i < 3; ++i) {
      CHILD_CHECK(pClassRec(Heirs[i])->numPar == i + 1);
      for (int k = 0; k <= i; ++k) CHILD_CHECK(pParents(Heirs[i])[k] == parents[i][k]);
      object x = poly::New(Heirs[i]);
      CHILD_CHECK(pInstVars<PairVars>(x)->mark == 40 + i);
    }
  }));
}

// A class installed before its parent would get a shorter parent list than its routines
// count on; the installer ends the process first, with the text of a handle that is no class.
TEST(InstallFrame, AParentNotInstalledYetEndsTheProcessBeforeAnythingIsMade) {
  static pClass<> Early;
  static pClass<int> NotYet;
  for (bool typed : {false, true}) {
    ChildResult r = runChild([typed] {
      installTestClasses();
      auto noNew = [](object instance) { return instance; };
      if (typed)
        pInstallClass(Early, "Early", 0, 0, pParentList<Base, NotYet>{}, +noNew, [] {});
      else
        pInstallClass(Early, "Early", 0, 0, {Base, NotYet}, +noNew, [] {});
      std::fprintf(stderr, "installed with %d parents", pClassRec(Early)->numPar);
    });
    EXPECT_TRUE(aborted(r)) << typed;
    EXPECT_EQ(r.err, "Bad object Class") << typed;
  }
}

}  // namespace
