// List links and lists: ring shapes after every change, queue orders, walks, records found back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classes/dllink.h"
#include "classes/dllist.h"
#include "core/poly.h"
#include "mtask/sema4obj.h"
#include "mtask/thread.h"
#include "tests/mtask/kernel.h"
#include "tests/support/collect.h"

namespace {

// Item: a record with a link part and a letter; Plain: a record without one.
pClass<char> Item;
pClass<> Plain;

struct ItemVars {
  char name;
};

object newItem(object instance, char name) {
  pNewScope scope(Item);
  auto* iv = static_cast<ItemVars*>(makeInst(Item, &instance));
  poly::New(DLLink, nullptr, nullptr);
  iv->name = name;
  return instance;
}

object newPlain(object instance) {
  pNewScope scope(Plain);
  makeInst(Plain, &instance);
  return instance;
}

void installOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  installKernel();
  poly::New(pMinusOne, 0, sizeof(ItemVars), &Item.h, {DLLink});
  addPNew(Item, newItem);
  rcsAlias(Item, Item);
  poly::New(pMinusOne, 0, 0, &Plain.h, {});
  addPNew(Plain, newPlain);
}

struct Links {
  object f = nullptr;
  object b = nullptr;
};

Links linksOf(object link) {
  Links l;
  poly::Acc(link, &l.f, &l.b);
  return l;
}

object linkPart(object record) { return getAinst(DLLink, record); }

class Lists : public ::testing::Test {
 protected:
  void SetUp() override {
    installOnce();
    list = poly::New(DLList);
    for (char c : std::string("ABCDE")) items.push_back(poly::New(Item, c));
  }
  void TearDown() override {
    for (object i : items) poly::Kill(i);
    poly::Kill(list);
  }

  object item(char c) const { return items[c - 'A']; }
  static char nameOf(object record) { return record ? pInstVars<ItemVars>(record)->name : '-'; }
  std::size_t count() const { return countOf(list); }
  static std::size_t countOf(object l) { return static_cast<std::size_t>(pVal(poly::Acc(l))); }

  std::string ring() const { return ringOf(list); }

  // The records of a list's ring walked forwards from the head, after checking
  // that every link names its neighbours both ways and that the count holds.
  static std::string ringOf(object l) {
    object head = linkPart(l);
    std::string names;
    object at = head;
    for (std::size_t n = 0; n <= countOf(l); ++n) {
      object next = linksOf(at).f;
      EXPECT_EQ(linksOf(next).b, at) << "broken backward link after " << names;
      at = next;
      if (at == head) break;
      names += nameOf(pInstRec(at)->child);
    }
    EXPECT_EQ(at, head) << "ring does not close";
    EXPECT_EQ(names.size(), countOf(l));
    return names;
  }

  object list = nullptr;
  std::vector<object> items;
};

TEST_F(Lists, NewListIsEmptyRingOfItsHead) {
  object head = linkPart(list);
  EXPECT_EQ(linksOf(head).f, head);
  EXPECT_EQ(linksOf(head).b, head);
  EXPECT_EQ(count(), 0u);
  EXPECT_EQ(poly::Rmv(list), nullptr);
  EXPECT_EQ(poly::Look(list), nullptr);
  EXPECT_EQ(poly::Next(list), nullptr);
  EXPECT_EQ(poly::Prev(list), nullptr);
  EXPECT_EQ(poly::UnLnk(list, item('A')), nullptr);
}

// A script of changes: "+X" Add, "^X" Ins, "-X" Rmv expecting X ('-' for
// none), "~X" UnLnk; after each step the ring must read as given.
struct Script {
  const char* name;
  std::vector<std::pair<std::string, std::string>> steps;
  friend void PrintTo(const Script& s, std::ostream* os) { *os << s.name; }
};

class ListScripts : public Lists, public ::testing::WithParamInterface<Script> {};

TEST_P(ListScripts, RingAfterEachStep) {
  for (const auto& [op, want] : GetParam().steps) {
    char c = op[1];
    switch (op[0]) {
      case '+':
        EXPECT_EQ(poly::Add(list, item(c)), pMinusOne);
        break;
      case '^':
        EXPECT_EQ(poly::Ins(list, item(c)), pMinusOne);
        break;
      case '~':
        EXPECT_EQ(poly::UnLnk(list, item(c)), pMinusOne);
        break;
      case '-':
        EXPECT_EQ(nameOf(poly::Rmv(list)), c) << op;
        break;
    }
    EXPECT_EQ(ring(), want) << "after " << op;
  }
  for (object i : items) {
    bool inRing = ring().find(nameOf(i)) != std::string::npos;
    if (!inRing) {
      EXPECT_EQ(linksOf(linkPart(i)).f, linkPart(i)) << "taken out, yet not a ring of one";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, ListScripts,
    ::testing::Values(
        Script{"AddRmvFirstInFirstOut",
               {{"+A", "A"},
                {"+B", "AB"},
                {"+C", "ABC"},
                {"-A", "BC"},
                {"-B", "C"},
                {"-C", ""},
                {"--", ""}}},
        Script{"InsRmvLastInFirstOut",
               {{"^A", "A"}, {"^B", "BA"}, {"^C", "CBA"}, {"-C", "BA"}, {"-B", "A"}, {"-A", ""}}},
        Script{"EmptyThenRefill",
               {{"+A", "A"},
                {"-A", ""},
                {"+B", "B"},
                {"+C", "BC"},
                {"-B", "C"},
                {"-C", ""},
                {"+D", "D"},
                {"-D", ""},
                {"^E", "E"},
                {"+A", "EA"},
                {"-E", "A"}}},
        Script{"RefillWhileNotEmpty",
               {{"+A", "A"}, {"+B", "AB"}, {"-A", "B"}, {"+C", "BC"}, {"-B", "C"}, {"-C", ""}}},
        Script{"UnLnkMiddleFirstLastOnly",
               {{"+A", "A"},
                {"+B", "AB"},
                {"+C", "ABC"},
                {"~B", "AC"},
                {"+D", "ACD"},
                {"~A", "CD"},
                {"~D", "C"},
                {"~C", ""},
                {"+E", "E"}}}),
    [](const auto& info) { return info.param.name; });

TEST_F(Lists, WalkWithLookNextPrev) {
  EXPECT_EQ(poly::Next(list), nullptr);
  for (char c : std::string("ABC")) poly::Add(list, item(c));
  EXPECT_EQ(poly::Next(list), nullptr) << "no view before Look";
  EXPECT_EQ(poly::Prev(list), nullptr) << "no view before Look";
  std::string walk;
  walk += nameOf(poly::Look(list));
  walk += nameOf(poly::Prev(list));  // at the first: null, view stays
  walk += nameOf(poly::Next(list));
  walk += nameOf(poly::Next(list));
  walk += nameOf(poly::Next(list));  // past the last: null, view stays
  walk += nameOf(poly::Prev(list));
  walk += nameOf(poly::Prev(list));
  walk += nameOf(poly::Look(list));
  EXPECT_EQ(walk, "A-BC-BAA");
  EXPECT_EQ(ring(), "ABC") << "walking changes nothing";
}

TEST_F(Lists, RemovalLeavesTheViewOnTheRemovedRecord) {
  for (char c : std::string("ABC")) poly::Add(list, item(c));
  poly::Look(list);
  EXPECT_EQ(nameOf(poly::Rmv(list)), 'A');
  // The removed link is a ring of one: the view keeps answering it.
  EXPECT_EQ(nameOf(poly::Next(list)), 'A');
  EXPECT_EQ(nameOf(poly::Prev(list)), 'A');
  EXPECT_EQ(nameOf(poly::Look(list)), 'B');
  EXPECT_EQ(poly::UnLnk(list, item('B')), pMinusOne);
  EXPECT_EQ(nameOf(poly::Next(list)), 'B');
  EXPECT_EQ(nameOf(poly::Look(list)), 'C');
}

// Add and Ins leave the view where it was: a walk goes on from the record
// it had reached, over the records added before and after it.
TEST_F(Lists, AddAndInsLeaveTheView) {
  poly::Add(list, item('A'));
  EXPECT_EQ(nameOf(poly::Look(list)), 'A');
  EXPECT_EQ(poly::Ins(list, item('B')), pMinusOne);
  EXPECT_EQ(poly::Add(list, item('C')), pMinusOne);
  EXPECT_EQ(ring(), "BAC");
  std::string walk;
  for (object (*step)(object) : {poly::Next, poly::Prev, poly::Prev, poly::Prev})
    walk += nameOf(step(list));
  EXPECT_EQ(walk, "CAB-");
}

// Kill of a list releases its head part with it and answers -1.
TEST_F(Lists, KillOfAListReleasesItsHead) {
  object l = poly::New(DLList);
  object head = linkPart(l);
  EXPECT_EQ(poly::Kill(l), pMinusOne);
  EXPECT_FALSE(pAlive(l));
  EXPECT_FALSE(pAlive(head));
}

TEST_F(Lists, RecordWithoutLinkPartIsRefused) {
  object plain = poly::New(Plain);
  poly::Add(list, item('A'));
  EXPECT_EQ(poly::Add(list, plain), nullptr);
  EXPECT_EQ(poly::Ins(list, plain), nullptr);
  EXPECT_EQ(poly::UnLnk(list, plain), nullptr);
  EXPECT_EQ(poly::Add(list, object{nullptr}), nullptr);
  EXPECT_EQ(ring(), "A");
}

// A record joins only with a free link: one already in this list or in
// another is refused, and so is a list's own head, and both rings stay whole.
TEST_F(Lists, ARecordAlreadyInARingIsNotAddedAgain) {
  object other = poly::New(DLList);
  poly::Add(list, item('A'));
  poly::Add(list, item('B'));
  poly::Add(other, item('C'));
  for (object r : {item('A'), item('B'), item('C')}) {
    EXPECT_EQ(poly::Add(list, r), nullptr) << nameOf(r);
    EXPECT_EQ(poly::Ins(list, r), nullptr) << nameOf(r);
    EXPECT_EQ(poly::Add(other, r), nullptr) << nameOf(r);
    EXPECT_EQ(poly::Ins(other, r), nullptr) << nameOf(r);
  }
  EXPECT_EQ(ring(), "AB");
  EXPECT_EQ(ringOf(other), "C");

  object empty = poly::New(DLList);
  EXPECT_EQ(poly::Add(empty, empty), nullptr);
  EXPECT_EQ(poly::Ins(empty, empty), nullptr);
  EXPECT_EQ(ringOf(empty), "");

  EXPECT_EQ(poly::Rmv(other), item('C'));  // free again: it may join
  EXPECT_EQ(poly::Ins(list, item('C')), pMinusOne);
  EXPECT_EQ(ring(), "CAB");
  poly::Kill(other);
  poly::Kill(empty);
}

// A list's link part is its head: a list taken in as a record of another
// would have that head stand in two rings at once, and the first record
// added to it would land in the other list's ring. No list (nor anything
// built on one) is taken as a record, and no head is unlinked as one; the
// rings and counts stay as they were.
TEST_F(Lists, AListIsNeverARecordOfAList) {
  object empty = poly::New(DLList);
  object full = poly::New(DLList);
  object sem = poly::New(Sema4, 0);
  poly::Add(list, item('A'));
  poly::Add(full, item('B'));
  for (object l : {empty, full, sem, list}) {
    EXPECT_EQ(poly::Add(list, l), nullptr);
    EXPECT_EQ(poly::Ins(list, l), nullptr);
    EXPECT_EQ(poly::UnLnk(list, l), nullptr);
    EXPECT_EQ(poly::Add(empty, l), nullptr);
  }
  EXPECT_EQ(ring(), "A");
  EXPECT_EQ(ringOf(full), "B");
  EXPECT_EQ(ringOf(empty), "");
  EXPECT_EQ(ringOf(sem), "");
  EXPECT_EQ(poly::Add(empty, item('C')), pMinusOne);
  EXPECT_EQ(ringOf(empty), "C");
  EXPECT_EQ(ring(), "A");
  poly::Rmv(full);
  poly::Rmv(empty);
  EXPECT_EQ(poly::Kill(full), pMinusOne);
  EXPECT_EQ(poly::Kill(empty), pMinusOne);
  poly::Kill(sem);
}

// A record whose link is free stands in no list: unlinking it would only
// count the list down, away from its ring. That is answered with null, as
// for a record without a link; a record of another list is not detected.
TEST_F(Lists, UnLnkOfARecordInNoListChangesNothing) {
  poly::Add(list, item('A'));
  poly::Add(list, item('B'));
  EXPECT_EQ(poly::UnLnk(list, item('C')), nullptr) << "never added";
  EXPECT_EQ(nameOf(poly::Rmv(list)), 'A');
  EXPECT_EQ(poly::UnLnk(list, item('A')), nullptr) << "already taken off";
  EXPECT_EQ(poly::UnLnk(list, item('B')), pMinusOne);
  EXPECT_EQ(ring(), "");
  EXPECT_EQ(poly::Add(list, item('B')), pMinusOne);
  EXPECT_EQ(poly::UnLnk(list, item('B')), pMinusOne);
  EXPECT_EQ(poly::UnLnk(list, item('B')), nullptr) << "unlinked twice";
  EXPECT_EQ(ring(), "");
}

// A link whose links could not be a place in a ring (a null one, or one that
// names the link itself while the other does not) stands in no ring: it
// joins a list as a free link does, and UnLnk answers null for it, as for a
// free link. Only a link whose two links name others may stand in a ring, and
// that one is refused.
TEST_F(Lists, ALinkThatCannotStandInARingJoinsAsAFreeOne) {
  object other = poly::New(DLLink, nullptr, nullptr);
  struct Case {
    const char* what;
    object f, b;  // the link's links before; `self` for the link itself
    bool joins;
  };
  object self = pMinusOne;
  Case cases[] = {
      {"both null", nullptr, nullptr, true},   {"forward null", nullptr, self, true},
      {"backward null", other, nullptr, true}, {"forward another", other, self, true},
      {"backward another", self, other, true}, {"both others", other, other, false},
  };
  for (const Case& c : cases) {
    for (bool ins : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (ins ? " Ins" : " Add"));
      object l = poly::New(DLLink, nullptr, nullptr);
      poly::Set(l, c.f == self ? l : c.f, c.b == self ? l : c.b);
      poly::Add(list, item('A'));
      // (A link whose two links name others may stand in a ring: UnLnk
      // takes it for one of this list's records.)
      if (c.joins) {
        EXPECT_EQ(poly::UnLnk(list, l), nullptr);
        EXPECT_EQ(count(), 1u);
      }
      object joined = ins ? poly::Ins(list, l) : poly::Add(list, l);
      EXPECT_EQ(joined, c.joins ? pMinusOne : nullptr);
      EXPECT_EQ(count(), c.joins ? 2u : 1u);
      ringOf(list);
      if (c.joins) {
        EXPECT_EQ(poly::UnLnk(list, l), pMinusOne);
      }
      EXPECT_EQ(nameOf(poly::Rmv(list)), 'A');
      EXPECT_EQ(count(), 0u);
      EXPECT_EQ(poly::Kill(l), pMinusOne);
    }
  }
  EXPECT_EQ(linksOf(other).f, other) << "no link outside the list is touched";
  poly::Kill(other);
}

TEST_F(Lists, BareLinksAreTheirOwnRecords) {
  object a = poly::New(DLLink, nullptr, nullptr);
  object b = poly::New(DLLink, nullptr, nullptr);
  poly::Add(list, a);
  poly::Ins(list, b);
  EXPECT_EQ(poly::Look(list), b);
  EXPECT_EQ(poly::Rmv(list), b);
  EXPECT_EQ(poly::Rmv(list), a);
  EXPECT_EQ(poly::Kill(a), pMinusOne);
  EXPECT_EQ(poly::Kill(b), pMinusOne);
}

// Lists and links have a Kill routine: nobody's use keeps them, yet the
// collector never takes them.
TEST_F(Lists, ListsAndLinksAreNotTheCollectors) {
  object a = poly::New(DLLink, nullptr, nullptr);
  object b = poly::New(DLLink, nullptr, nullptr);
  poly::Add(list, a);
  collectUnused();
  for (object o : {list, a, b}) EXPECT_TRUE(pIsInstance(o));
  EXPECT_EQ(poly::Rmv(list), a);
  EXPECT_EQ(linksOf(b).f, b);
  poly::Kill(a);
  poly::Kill(b);
}

TEST_F(Lists, AThreadComesBackAsTheThread) {
  object t1 = poly::New(Thread, 1);
  object t2 = poly::New(Thread, 2);
  poly::Add(list, t1);
  poly::Add(list, t2);
  EXPECT_EQ(poly::Look(list), t1);
  EXPECT_EQ(poly::Next(list), t2);
  object got = poly::Rmv(list);
  EXPECT_EQ(got, t1);
  EXPECT_NE(got, linkPart(t1));
  EXPECT_EQ(pVal(poly::GetEl(got)), 1);
  EXPECT_EQ(poly::Rmv(list), t2);
  poly::Kill(pMinusOne, t1);  // a Thread's own Kill never frees it
  poly::Kill(pMinusOne, t2);
}

// A list inside a Sema4 is that semaphore's waiting list: the list routines
// act on the Sema4's list part, and its records still come back whole.
TEST_F(Lists, InheritedListOperationsActOnTheWaitingList) {
  object sem = poly::New(Sema4, 0);
  object t = poly::New(Thread, 4);
  EXPECT_EQ(poly::Add(sem, t), pMinusOne);
  EXPECT_EQ(pVal(poly::Acc(sem)), 1);
  EXPECT_EQ(poly::Rmv(sem), t);
  EXPECT_EQ(pVal(poly::Acc(sem)), 0);
  poly::Kill(sem);
  poly::Kill(pMinusOne, t);
}

class LinkParts : public Lists {};

TEST_F(LinkParts, NewNamesItselfForANullNeighbour) {
  object a = poly::New(DLLink, nullptr, nullptr);
  object b = poly::New(DLLink, a, nullptr);
  object c = poly::New(DLLink, nullptr, a);
  EXPECT_EQ(linksOf(a).f, a);
  EXPECT_EQ(linksOf(a).b, a);
  EXPECT_EQ(linksOf(b).f, a);
  EXPECT_EQ(linksOf(b).b, b);
  EXPECT_EQ(linksOf(c).f, c);
  EXPECT_EQ(linksOf(c).b, a);
  for (object l : {a, b, c}) EXPECT_EQ(poly::Kill(l), pMinusOne);
}

TEST_F(LinkParts, SetStoresAsGivenAndAccRefusesNullOutParameters) {
  object a = poly::New(DLLink, nullptr, nullptr);
  object b = poly::New(DLLink, nullptr, nullptr);
  EXPECT_EQ(poly::Set(a, b, nullptr), a);
  EXPECT_EQ(linksOf(a).f, b);
  EXPECT_EQ(linksOf(a).b, nullptr);
  EXPECT_EQ(linksOf(b).f, b) << "no neighbour is touched";
  object kept = pMinusOne;
  EXPECT_EQ(poly::Acc(a, &kept, nullptr), nullptr);
  EXPECT_EQ(poly::Acc(a, nullptr, &kept), nullptr);
  EXPECT_EQ(kept, pMinusOne);
  poly::Kill(a);
  poly::Kill(b);
}

TEST_F(LinkParts, SetAndAccOnARecordReachItsLinkPart) {
  object a = item('A');
  object other = poly::New(DLLink, nullptr, nullptr);
  EXPECT_EQ(poly::Set(a, other, other), linkPart(a));
  Links l;
  EXPECT_EQ(poly::Acc(a, &l.f, &l.b), linkPart(a));
  EXPECT_EQ(l.f, other);
  poly::Kill(other);
}

TEST_F(LinkParts, KillOfALinkInARing) {
  object a = poly::New(DLLink, nullptr, nullptr);
  poly::Add(list, a);
  EXPECT_EQ(poly::UnLnk(list, a), pMinusOne);
  poly::Add(list, a);
  EXPECT_EQ(poly::Kill(a), pMinusOne);
  EXPECT_FALSE(pIsInstance(a));
}

}  // namespace
