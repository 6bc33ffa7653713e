// Class records and registration: parents, class variables, inheritance order, duplicates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/alias_internal.h"
#include "core/poly.h"
#include "platform/heap.h"
#include "tests/core/testclasses.h"
#include "tests/support/child.h"

namespace {

class Classes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { installTestClasses(); }
};

const pRcdType* recordOf(const pRcdType* table, std::int16_t n, object cls) {
  return pSearch(table, n, cls);
}

TEST_F(Classes, RecordsHoldParentsInOrderAndZeroClassVariables) {
  EXPECT_EQ(pClassRec(Base)->numPar, 0);
  ASSERT_EQ(pClassRec(Top)->numPar, 2);
  EXPECT_EQ(pParents(Top)[0], Mid.h);
  EXPECT_EQ(pParents(Top)[1], Other.h);
  EXPECT_EQ(pClassRec(Top)->ivSize, sizeof(TestVars));

  static pClass<> withVars;  // class records live as long as the process
  EXPECT_EQ(poly::New(pMinusOne, 24, 8, &withVars.h, {Base, Lone}), pMinusOne);
  ASSERT_NE(withVars.h, nullptr);
  EXPECT_EQ(pClassRec(withVars)->numPar, 2);
  EXPECT_EQ(pParents(withVars)[1], Lone.h);
  const char* cv = pClsVars<const char>(withVars);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(cv[i], 0);
}

TEST_F(Classes, OwnersFollowTheInheritanceOrder) {
  struct Case {
    const pRcdType* table;
    std::int16_t n;
    object owner;
  } cases[] = {
      {pGetNelPR, pGetNelNA, Top},  // own
      {pQueryPR, pQueryNA, Mid},    // first parent's own
      {pGetSzPR, pGetSzNA, Base},   // first parent's ancestor, before the second parent
      {pStatPR, pStatNA, Base},     // Base and Other both: the first parent's line wins
      {pAccPR, pAccNA, Other},      // second parent
      {pGetPosPR, pGetPosNA, Mid},  // Mid's polyNull masks Base's routine
  };
  for (const Case& c : cases) {
    const pRcdType* e = recordOf(c.table, c.n, Top);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->owner, c.owner);
  }
  EXPECT_TRUE(pIsNull(recordOf(pGetPosPR, pGetPosNA, Top)->pRtn));
  EXPECT_FALSE(pIsNull(recordOf(pGetPosPR, pGetPosNA, Base)->pRtn));
}

const classAli* aliasesOf(object cls) {
  for (int i = 0; i < numClass; ++i)
    if (aliRoot[i].cls == cls) return &aliRoot[i];
  return nullptr;
}

TEST_F(Classes, TheFirstRegistrationForAClassStays) {
  const pRcdType* before = recordOf(pGetSzPR, pGetSzNA, Lone);
  pType first = before->pRtn;
  std::int16_t count = pGetSzNA;
  std::int16_t aliases = aliasesOf(Lone)->numAlias;
  auto second = +[](object self) { return self; };
  addPFunc(Lone, poly::opGetSz, second);
  EXPECT_EQ(pGetSzNA, count);
  EXPECT_EQ(recordOf(pGetSzPR, pGetSzNA, Lone)->pRtn, first);
  // The registration is kept all the same, after the first.
  const classAli* a = aliasesOf(Lone);
  ASSERT_EQ(a->numAlias, aliases + 1);
  EXPECT_EQ(a->aliases[aliases].pRtn, pErase(second));
}

TEST_F(Classes, TablesStaySortedAndHoldOneRecordPerClass) {
  for (auto [table, n] : {std::pair{pGetSzPR, pGetSzNA}, {pStatPR, pStatNA}, {pNewPR, pNewNA}})
    for (int i = 1; i < n; ++i) EXPECT_LT(objCmp(&table[i - 1].cls, &table[i].cls), 0);
}

TEST_F(Classes, AParentWithoutOwnRoutinesPassesItsAncestorsOn) {
  static pClass<> bare, heir;
  poly::New(pMinusOne, 0, 0, &bare.h, {Base});
  rcsAlias(bare, bare);  // registers nothing of its own
  poly::New(pMinusOne, 0, 0, &heir.h, {bare});
  rcsAlias(heir, heir);
  const pRcdType* e = recordOf(pGetSzPR, pGetSzNA, heir);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->owner, Base.h);
}

TEST_F(Classes, TheAliasRegistryKeepsOwnRegistrationsOnly) {
  ASSERT_NE(aliRoot, nullptr);
  for (int i = 1; i < numClass; ++i) EXPECT_LT(objCmp(&aliRoot[i - 1].cls, &aliRoot[i].cls), 0);
  for (int i = 0; i < numClass; ++i)
    if (aliRoot[i].cls == Top.h) {
      EXPECT_EQ(aliRoot[i].numAlias, 1);  // GetNel; New and inherited records stay out
      EXPECT_EQ(aliRoot[i].aliases[0].pRoot, &pGetNelPR);
    }
}

// Class creation and registration never retry: whichever of their
// allocations fails, the process ends with the timeout text.
pClass<> fresh;
object freshRtn(object self) { return self; }

TEST_F(Classes, AFailedAllocationWhileRegisteringEndsTheProcess) {
  struct Case {
    const char* what;
    void (*setup)();
    void (*body)();
  } cases[] = {
      {"newClass", [] {},
       [] {
         poly::New(pMinusOne, 8, 8, &fresh.h, {Base, Lone});
       }},
      {"addPFunc into an empty table, a new alias entry",
       [] { poly::New(pMinusOne, 0, 0, &fresh.h, {Base}); },
       [] { addPFunc(fresh, poly::opToSInt, freshRtn); }},
      {"addPFunc into a table that grows, an alias list that grows",
       [] {
         poly::New(pMinusOne, 0, 0, &fresh.h, {Base});
         addPFunc(fresh, poly::opToSInt, freshRtn);
       },
       [] { addPFunc(fresh, poly::opLook, freshRtn); }},
      {"rcsAlias", [] { poly::New(pMinusOne, 0, 0, &fresh.h, {Top}); },
       [] { rcsAlias(fresh, fresh); }},
  };
  for (const Case& c : cases) {
    ChildResult count = runChild([&c] {
      c.setup();
      unsigned long before = heapAllocCount();
      c.body();
      std::printf("%lu", heapAllocCount() - before);
    });
    unsigned long n = std::stoul(count.out);
    ASSERT_GT(n, 0u) << c.what;
    for (unsigned long k = 1; k <= n; ++k) {
      ChildResult r = runChild([&c, k] {
        c.setup();
        heapFailAt(k, heapFailMode::once);
        c.body();
      });
      EXPECT_TRUE(aborted(r)) << c.what << ", allocation " << k;
      EXPECT_EQ(r.err, "Memory Allocation Error Timeout") << c.what << ", allocation " << k;
    }
  }
}

}  // namespace

namespace {

object firstRtn(object self) { return self; }
object secondRtn(object self) { return pNum(pVal(self) + 1); }

// A table whose count is 0 starts afresh: whatever its variable held is
// neither read nor released. Records then go in sorted, and the first
// registered for a class stays, whichever routine comes later.
TEST_F(Classes, AnEmptyTableStartsAfreshWhateverItsVariableHeld) {
  EXPECT_CHILD_PASSED(runChild([] {
    pRcdType* table = pPtr<pRcdType>(pNum(0x40));  // no table: reading it would crash
    std::int16_t count = 0;
    const void* sig = &pSigTag<object(object)>;
    addPRcd(Top, Top, &table, &count, pErase(firstRtn), sig);
    CHILD_CHECK(count == 1 && table != pPtr<pRcdType>(pNum(0x40)));
    CHILD_CHECK(table[0].cls == Top.h && table[0].owner == Top.h);
    addPRcd(Base, Mid, &table, &count, pErase(secondRtn), sig);
    addPRcd(Top, Base, &table, &count, pErase(secondRtn), sig);  // Top has one: ignored
    CHILD_CHECK(count == 2 && objCmp(&table[0].cls, &table[1].cls) < 0);
    const pRcdType* top = pSearch(table, count, Top);
    CHILD_CHECK(top && top->owner == Top.h && top->pRtn == pErase(firstRtn));
    const pRcdType* base = pSearch(table, count, Base);
    CHILD_CHECK(base && base->owner == Mid.h && base->pRtn == pErase(secondRtn));
    // addPRcd alone keeps nothing in the alias registry.
    for (int i = 0; i < numClass; ++i)
      for (int k = 0; k < aliRoot[i].numAlias; ++k)
        CHILD_CHECK(aliRoot[i].aliases[k].pRoot != &table);
  }));
}

// Every operation's record count, in catalogue order.
std::vector<std::int16_t> recordCounts() {
  std::vector<std::int16_t> counts;
#define POLY_COUNT(name, sigs) counts.push_back(p##name##NA);
  POLY_OPERATIONS(POLY_COUNT)
#undef POLY_COUNT
  return counts;
}

// A class without parents: its class variables follow the header at once,
// and its rcsAlias call enters nothing into any table.
TEST_F(Classes, AClassWithoutParentsInheritsNothing) {
  EXPECT_CHILD_PASSED(runChild([] {
    static pClass<> alone;
    std::vector<std::int16_t> before = recordCounts();
    poly::New(pMinusOne, 16, 4, &alone.h, {});
    rcsAlias(alone, alone);
    CHILD_CHECK(pClassRec(alone)->numPar == 0 && pClassRec(alone)->ivSize == 4);
    CHILD_CHECK(pClsVars<char>(alone) == reinterpret_cast<char*>(pClassRec(alone) + 1));
    CHILD_CHECK(recordCounts() == before);
  }));
}

}  // namespace
