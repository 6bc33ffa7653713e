// DLList's in-place ring steps against Add, Rmv and UnLnk: the same rings on one table of scripts.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "classes/dllink.h"
#include "classes/dllist.h"
#include "classes/dllist_internal.h"
#include "core/poly.h"
#include "mtask/sema4obj.h"
#include "tests/mtask/kernel.h"

namespace {

// Records whose link part stands at part 0, 1 and 2: classes of one, two and
// three parents, DLLink last. A bare DLLink is a record of its own as well.
pClass<> Pad1;
pClass<> Pad2;
pClass<> Rec1;
pClass<> Rec2;
pClass<> Rec3;

struct PadVars {
  int filler;  // so that every part has variables of its own
};

object newPad1(object instance) {
  pNewScope scope(Pad1);
  makeInst(Pad1, &instance);
  return instance;
}
object newPad2(object instance) {
  pNewScope scope(Pad2);
  makeInst(Pad2, &instance);
  return instance;
}
object newRec1(object instance) {
  pNewScope scope(Rec1);
  makeInst(Rec1, &instance);
  poly::New(DLLink, nullptr, nullptr);
  return instance;
}
object newRec2(object instance) {
  pNewScope scope(Rec2);
  makeInst(Rec2, &instance);
  poly::New(Pad1);
  poly::New(DLLink, nullptr, nullptr);
  return instance;
}
object newRec3(object instance) {
  pNewScope scope(Rec3);
  makeInst(Rec3, &instance);
  poly::New(Pad1);
  poly::New(Pad2);
  poly::New(DLLink, nullptr, nullptr);
  return instance;
}

void installOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  installKernel();
  pInstallClass(Pad1, "Pad1", 0, sizeof(PadVars), {}, newPad1, [] {});
  pInstallClass(Pad2, "Pad2", 0, sizeof(PadVars), {}, newPad2, [] {});
  pInstallClass(Rec1, "Rec1", 0, 0, {DLLink}, newRec1, [] {});
  pInstallClass(Rec2, "Rec2", 0, 0, {Pad1, DLLink}, newRec2, [] {});
  pInstallClass(Rec3, "Rec3", 0, 0, {Pad1, Pad2, DLLink}, newRec3, [] {});
}

enum class RecordKind { bareLink, oneParent, twoParents, threeParents };
enum class ListKind { list, semaphorePart };  // a DLList, or the DLList part of a Sema4
enum class Path { general, inPlace, alternating };

object newRecord(RecordKind kind) {
  switch (kind) {
    case RecordKind::bareLink:
      return poly::New(DLLink, nullptr, nullptr);
    case RecordKind::oneParent:
      return poly::New(Rec1);
    case RecordKind::twoParents:
      return poly::New(Rec2);
    case RecordKind::threeParents:
      return poly::New(Rec3);
  }
  return nullptr;
}

object linkOf(object record) { return getAinst(DLLink, record); }

struct Links {
  object f = nullptr;
  object b = nullptr;
};

Links linksOf(object link) {
  Links l;
  poly::Acc(link, &l.f, &l.b);
  return l;
}

// A script: "+X" adds X, "-X" removes the first record expecting X ('-' for
// none), "~X" unlinks X; after each step the ring reads as given.
struct Script {
  const char* name;
  std::vector<std::pair<std::string, std::string>> steps;
};

const Script scripts[] = {
    {"FirstInFirstOut",
     {{"+A", "A"}, {"+B", "AB"}, {"+C", "ABC"}, {"-A", "BC"}, {"-B", "C"}, {"-C", ""}, {"--", ""}}},
    {"EmptyThenRefill",
     {{"+A", "A"}, {"-A", ""}, {"+B", "B"}, {"+C", "BC"}, {"-B", "C"}, {"+A", "CA"}, {"-C", "A"}}},
    {"UnLnkMiddleFirstLastOnly",
     {{"+A", "A"},
      {"+B", "AB"},
      {"+C", "ABC"},
      {"~B", "AC"},
      {"+D", "ACD"},
      {"~A", "CD"},
      {"~D", "C"},
      {"~C", ""},
      {"+E", "E"},
      {"-E", ""}}},
    {"UnLinkedOneComesBackLast",
     {{"+A", "A"}, {"+B", "AB"}, {"~A", "B"}, {"+A", "BA"}, {"-B", "A"}}},
};

using Case = std::tuple<int, RecordKind, ListKind, Path>;

class InPlaceRing : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    installOnce();
    auto [script, recordKind, listKind, path] = GetParam();
    if (listKind == ListKind::list) {
      holder = poly::New(DLList);
      list = holder;
    } else {
      holder = poly::New(Sema4, 0);
      list = pParts(holder)[0];
    }
    for (char c : std::string("ABCDE")) {
      object r = newRecord(recordKind);
      records.push_back(r);
      names[r] = c;
    }
  }
  void TearDown() override {
    while (poly::Rmv(list)) {
    }
    for (object r : records) poly::Kill(r);
    poly::Kill(holder);
  }

  object record(char c) const { return records[c - 'A']; }
  char nameOf(object r) const { return r ? names.at(r) : '-'; }
  std::size_t count() const { return static_cast<std::size_t>(pVal(poly::Acc(list))); }

  // The ring walked forwards from the head through DLLink's own Acc, after
  // checking that each link names its neighbour back and the count holds.
  std::string ring() const {
    object head = linkOf(list);
    std::string got;
    object at = head;
    for (std::size_t n = 0; n <= count(); ++n) {
      object next = linksOf(at).f;
      EXPECT_EQ(linksOf(next).b, at) << "broken backward link after " << got;
      at = next;
      if (at == head) break;
      got += nameOf(pOutermost(at));
    }
    EXPECT_EQ(at, head) << "ring does not close";
    EXPECT_EQ(got.size(), count());
    return got;
  }

  // One step by DLList's routine or by its in-place twin.
  void step(const std::string& op, bool inPlace) {
    object r = op[1] == '-' ? nullptr : record(op[1]);
    switch (op[0]) {
      case '+':
        if (inPlace) {
          dlAddLink(list, linkOf(r));
        } else {
          EXPECT_EQ(poly::Add(list, r), pMinusOne);
        }
        break;
      case '-':
        EXPECT_EQ(nameOf(inPlace ? dlRmvRecord(list) : poly::Rmv(list)), op[1]);
        break;
      case '~':
        if (inPlace) {
          dlUnLnkLink(list, linkOf(r));
        } else {
          EXPECT_EQ(poly::UnLnk(list, r), pMinusOne);
        }
        break;
    }
  }

  object holder = nullptr;
  object list = nullptr;
  std::vector<object> records;
  std::map<object, char> names;
};

TEST_P(InPlaceRing, MakesTheRingsOfTheRoutines) {
  auto [script, recordKind, listKind, path] = GetParam();
  int k = 0;
  for (const auto& [op, want] : scripts[script].steps) {
    bool inPlace = path == Path::inPlace || (path == Path::alternating && k++ % 2 == 1);
    step(op, inPlace);
    EXPECT_EQ(ring(), want) << "after " << op << (inPlace ? " in place" : " by the routine");
  }
  // What is out of the ring is a ring of one again, which Add takes back.
  std::string inRing = ring();
  for (object r : records) {
    if (inRing.find(nameOf(r)) != std::string::npos) continue;
    Links l = linksOf(linkOf(r));
    EXPECT_TRUE(l.f == linkOf(r) && l.b == linkOf(r)) << nameOf(r) << " is not a ring of one";
  }
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  static const char* records[] = {"BareLink", "OneParent", "TwoParents", "ThreeParents"};
  static const char* lists[] = {"List", "SemaphorePart"};
  static const char* paths[] = {"Routines", "InPlace", "Alternating"};
  auto [script, recordKind, listKind, path] = info.param;
  return std::string(scripts[script].name) + "_" + records[static_cast<int>(recordKind)] + "_" +
         lists[static_cast<int>(listKind)] + "_" + paths[static_cast<int>(path)];
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, InPlaceRing,
    ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(scripts))),
                       ::testing::Values(RecordKind::bareLink, RecordKind::oneParent,
                                         RecordKind::twoParents, RecordKind::threeParents),
                       ::testing::Values(ListKind::list, ListKind::semaphorePart),
                       ::testing::Values(Path::general, Path::inPlace, Path::alternating)),
    caseName);

}  // namespace
