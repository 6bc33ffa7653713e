// Programs of many classes: the limit on classes, registration in any address order, and the
// dispatch cache going round thousands of classes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "core/install.h"
#include "core/names_internal.h"
#include "core/poly.h"
#include "platform/heap.h"
#include "tests/core/testclasses.h"
#include "tests/support/child.h"

namespace {

class ManyClasses : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { installTestClasses(); }
};

// Room for the records of tens of thousands of classes.
constexpr std::size_t bigBudget = std::size_t{256} << 20;

object answerSelf(object self) { return self; }

// The New routine of every class made here: the instance and one part per parent.
object newAny(object cls) {
  pNewScope scope(cls);
  object inst = nullptr;
  makeInst(cls, &inst);
  for (int i = 0; i < pClassRec(cls)->numPar; ++i) poly::New(pClass<>{pParents(cls)[i]});
  return inst;
}

// Does the table hold its records in objCmp order, one per class?
bool sorted(const pRcdType* table, std::int16_t n) {
  for (int i = 1; i < n; ++i)
    if (objCmp(&table[i - 1].cls, &table[i].cls) >= 0) return false;
  return true;
}

// Classes are installed as a program's installers do, each with a New and a
// routine of its own, until the limit; the one past it is refused before
// anything of it is made, and the tables are whole up to there.
TEST_F(ManyClasses, TheClassPastTheLimitEndsTheProcessWithItsText) {
  ChildResult r = runChild([] {
    heapSetBudget(bigBudget);
    std::vector<pClass<>> made(pMaxRecords);
    std::int16_t newBefore = pNewNA;
    std::int16_t ownBefore = pToUSIntNA;
    int n = 0;
    while (numClasses < pMaxRecords) {
      pClass<>& c = made[n++];
      pInstallClass(c, "many", 0, 0, {}, newAny,
                    [&c] { addPFunc(c, poly::opToUSInt, answerSelf); });
    }
    CHILD_CHECK(pNewNA == newBefore + n && pToUSIntNA == ownBefore + n);
    CHILD_CHECK(sorted(pNewPR, pNewNA) && sorted(pToUSIntPR, pToUSIntNA));
    for (int i = 0; i < n; i += 97)
      CHILD_CHECK(pSearch(pToUSIntPR, pToUSIntNA, made[i])->cls == made[i]);
    object x = poly::New(made[n - 1]);
    CHILD_CHECK(poly::ToUSInt(x) == x);
    std::printf("%d made", n);
    std::fflush(stdout);
    static pClass<> past;
    poly::New(pMinusOne, 0, 0, &past.h, {});
  });
  EXPECT_TRUE(aborted(r)) << "signal " << r.signal << ": " << r.err;
  EXPECT_EQ(r.err, "Too many classes: 32767 at most");
  EXPECT_EQ(r.out, std::to_string(pMaxRecords - numClasses) + " made");
}

// The counts that newClass cannot keep in bounds for its caller: a table fed
// with handles newClass did not make, and one class's own registrations.
TEST_F(ManyClasses, ACountThatWouldWrapEndsTheProcessWithItsText) {
  struct Case {
    const char* text;
    void (*body)();
  } cases[] = {
      {"Too many classes: 32767 at most",
       [] {
         static pRcdType* PR = nullptr;
         static std::int16_t NA = 0;
         for (std::intptr_t k = 1; k <= pMaxRecords + 1; ++k)
           addPRcd(pNum(k << 16), pNum(k << 16), &PR, &NA, pErase(answerSelf), nullptr);
       }},
      {"Too many routines of one class: 32767 at most",
       [] {
         static pClass<> c;
         poly::New(pMinusOne, 0, 0, &c.h, {});
         for (int k = 0; k <= pMaxRecords; ++k) addPFunc(c, poly::opToUSInt, answerSelf);
       }},
  };
  for (const Case& c : cases) {
    ChildResult r = runChild([&c] {
      heapSetBudget(bigBudget);
      c.body();
    });
    EXPECT_TRUE(aborted(r)) << c.text << ", signal " << r.signal;
    EXPECT_EQ(r.err, c.text);
  }
}

// Records for handles in shuffled order, negative ones among them: after
// every registration the table is sorted, finds every record it was given and
// keeps the first routine of a class registered twice.
TEST_F(ManyClasses, RecordsGoInAtTheirPlaceInAnyOrder) {
  std::vector<std::intptr_t> keys;
  for (std::intptr_t k = -150; k < 150; ++k) keys.push_back(k * 48 + 16);
  std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
  static pRcdType* PR = nullptr;
  static std::int16_t NA = 0;
  auto rtnOf = [](std::intptr_t k) { return reinterpret_cast<pType>(k); };
  for (std::size_t i = 0; i < keys.size(); ++i) {
    addPRcd(pNum(keys[i]), pNum(keys[i]), &PR, &NA, rtnOf(keys[i]), nullptr);
    addPRcd(pNum(keys[i]), nullptr, &PR, &NA, rtnOf(1), nullptr);  // a second: ignored
    ASSERT_EQ(NA, static_cast<std::int16_t>(i + 1));
    ASSERT_TRUE(sorted(PR, NA)) << i;
    for (std::size_t k = 0; k <= i; ++k) {
      const pRcdType* e = pSearch(PR, NA, pNum(keys[k]));
      ASSERT_NE(e, nullptr) << i << " " << k;
      ASSERT_EQ(e->pRtn, rtnOf(keys[k]));
      ASSERT_EQ(e->owner, pNum(keys[k]));
    }
  }
}

// Installers run on class records that the heap hands out in no order
// (blocks released in shuffled order come back first): each class finds its
// records, own and inherited, right after its installer, every earlier class
// still finds its own, and the tables stay sorted.
TEST_F(ManyClasses, InstallsInAnyAddressOrderKeepEveryLookupRight) {
  ChildResult r = runChild([] {
    constexpr int n = 3000;
    heapSetBudget(bigBudget);
    // Of the size of a record of one parent, which each class's name takes too.
    std::vector<void*> blocks(2 * n);
    for (void*& b : blocks) b = heapAlloc(sizeof(clsType) + sizeof(object));
    std::shuffle(blocks.begin(), blocks.end(), std::mt19937(11));
    for (void* b : blocks) heapFree(b);
    std::vector<pClass<>> made(n);
    std::mt19937 pick(3);
    int descents = 0;
    auto holds = [](object cls) {
      const pRcdType* own = pSearch(pToUSIntPR, pToUSIntNA, cls);
      const pRcdType* got = pSearch(pGetSzPR, pGetSzNA, cls);
      return own && own->owner == cls && got && got->owner == Base.h &&
             cpFind(pNewPR, pNewNA, cls) != nullptr;
    };
    for (int i = 0; i < n; ++i) {
      pClass<>& c = made[i];
      pInstallClass(c, "shuffled", 0, 0, {Base}, newAny,
                    [&c] { addPFunc(c, poly::opToUSInt, answerSelf); });
      if (i > 0 && pVal(made[i]) < pVal(made[i - 1])) ++descents;
      CHILD_CHECK(holds(made[i]));
      CHILD_CHECK(holds(made[pick() % (i + 1)]));
    }
    CHILD_CHECK(descents > n / 4);  // the order was shuffled indeed
    for (auto [table, count] : {std::pair{pNewPR, pNewNA},
                                {pToUSIntPR, pToUSIntNA},
                                {pGetSzPR, pGetSzNA},
                                {pStatPR, pStatNA},
                                {pGetPosPR, pGetPosNA}})
      CHILD_CHECK(sorted(table, count) && count >= n);
    for (const pClass<>& c : made) CHILD_CHECK(holds(c));
  });
  EXPECT_CHILD_PASSED(r);
}

// Runs of 16-byte aligned class records made one after another, 32 or 48
// bytes apart, spread over the cache's sets: four thousand of them, in one
// run or in the four that a program's heap slabs gave, meet at most two in a
// set, which its two entries hold.
TEST(DispatchCacheSets, ClassesMadeOneAfterAnotherSpreadOverAllSets) {
  struct Run {
    std::uintptr_t start;
    int count;
  };
  struct Case {
    std::vector<Run> runs;
    std::uintptr_t stride;
  } cases[] = {
      {{{0x7f3a5c010000, 4000}}, 32},
      {{{0x7f3a5c010010, 4000}}, 32},
      {{{0x7f3a5c010000, 4000}}, 48},
      {{{0x7f3a5c010010, 4000}}, 48},
      {{{0x564f552b7680, 22},
        {0x564f552b7d50, 1547},
        {0x564f552db480, 2048},
        {0x564f552fb4b0, 383}},
       32},
  };
  const auto* table = reinterpret_cast<const pRcdType*>(std::uintptr_t{0x564f5531b4e0});
  for (const Case& c : cases) {
    std::vector<int> inSet(pCacheSize / 2);
    for (Run run : c.runs)
      for (int i = 0; i < run.count; ++i) {
        object cls = pNum(static_cast<std::intptr_t>(run.start + i * c.stride));
        ++inSet[(pCacheSet(table, cls) - pCache) / 2];
      }
    EXPECT_LE(*std::max_element(inSet.begin(), inSet.end()), 2)
        << std::hex << c.runs[0].start << std::dec << ", " << c.runs.size() << " runs, " << c.stride
        << " bytes apart";
  }
}

// Calls going round a few thousand classes, own routines and routines
// inherited through one, two and three parents, one and two steps down: the
// cache answers each as the plain search of the table and of the parts does,
// and it does answer most of them.
TEST_F(ManyClasses, TheCacheAnswersARoundOfThousandsOfClassesAsTheSearchDoes) {
  ChildResult r = runChild([] {
    constexpr int k = 800;
    heapSetBudget(bigBudget);
    static pClass<> plain;  // no routine of its own
    pInstallClass(plain, "plain", 0, 0, {}, newAny, [] {});
    std::vector<pClass<>> own(k + 1), one(k), two(k), three(k);
    for (pClass<>& c : own)
      pInstallClass(c, "own", 0, 0, {}, newAny, [&c] { addPFunc(c, poly::opToUSInt, answerSelf); });
    for (int i = 0; i < k; ++i) {
      pInstallClass(one[i], "one", 0, 0, {own[i]}, newAny, [] {});         // the direct part
      pInstallClass(two[i], "two", 0, 0, {plain, own[i]}, newAny, [] {});  // the second part
      pInstallClass(three[i], "three", 0, 0, {one[i], plain, own[i + 1]}, newAny,
                    [] {});  // two steps down, through the first part
    }
    std::vector<object> round;
    for (int i = 0; i < k; ++i)
      for (object cls : {own[i].h, one[i].h, two[i].h, three[i].h}) {
        round.push_back(poly::New(pClass<>{cls}));
        makePerm(round.back());
      }
    int answered = 0;
    for (int pass = 0; pass < 3; ++pass)
      for (object x : round) {
        object cls = pInstRec(x)->cls;
        const pRcdType* e = pSearch(pToUSIntPR, pToUSIntNA, cls);
        CHILD_CHECK(e);
        object part = e->owner == cls ? x : pOwnerPart(x, e->owner);
        CHILD_CHECK(part && pInstRec(part)->cls == e->owner);
        object self = x;
        if (const pRcdType* c = pCacheAnswer(pToUSIntPR, pToUSIntNA, x, &self)) {
          ++answered;
          CHILD_CHECK(c->pRtn == e->pRtn && c->owner == e->owner && self == part);
        }
        CHILD_CHECK(poly::ToUSInt(x) == part);
        object var = x;
        CHILD_CHECK(getMorph(pToUSIntPR, pToUSIntNA, &var) == e->pRtn && var == part);
      }
    // The first pass fills the cache; the two after it find nearly all.
    CHILD_CHECK(answered > static_cast<int>(round.size()));
  });
  EXPECT_CHILD_PASSED(r);
}

}  // namespace
