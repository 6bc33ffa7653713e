// The routine tables of all fifty-three operations, empty until start-up fills them.
#include "core/optables.h"

// Expands the operation list twice, to define each table's root and count and to pair their
// addresses with a name, so both lookups read the tables as they stand at the call.
#define POLY_DEFINE_TABLE(name, sigs) \
  pRcdType* p##name##PR = nullptr;    \
  std::int16_t p##name##NA = 0;
POLY_OPERATIONS(POLY_DEFINE_TABLE)
#undef POLY_DEFINE_TABLE

namespace {
struct opTable {
  const char* name;
  pRcdType* const* pRoot;
  const std::int16_t* pNA;
};
#define POLY_OP_TABLE(name, sigs) {#name, &p##name##PR, &p##name##NA},
const opTable tables[] = {POLY_OPERATIONS(POLY_OP_TABLE)};
#undef POLY_OP_TABLE
}  // namespace

const char* pOpNameOf(const pRcdType* pRoot) {
  const char* found = nullptr;
  int n = 0;
  for (const opTable& t : tables)
    if (*t.pRoot == pRoot && n++ == 0) found = t.name;
  // Only a match raises n: two empty tables give n = 2 for a null root.
  if (n > 1) return pRoot ? nullptr : "an operation that no class answers";
  return found;
}

const char* pOpNameOfRecord(const pRcdType* e) {
  for (const opTable& t : tables)
    for (int i = 0; i < *t.pNA; ++i) {
      // A count of 0 keeps a null root from being indexed.
      const pRcdType& r = (*t.pRoot)[i];
      if (r.cls == e->cls && r.owner == e->owner && r.pRtn == e->pRtn && r.sig == e->sig)
        return t.name;
    }
  return nullptr;
}
