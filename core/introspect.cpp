// Introspection: polyDescribe over the class list, the class records and the routine tables.
#include "core/introspect.h"

#include <cstdint>
#include <cstdio>

#include "core/names_internal.h"
#include "core/ops.h"

namespace {

struct opEntry {
  const char* name;
  pRcdType* const* pRoot;
  const std::int16_t* pNA;
};

#define POLY_OP_ENTRY(name, sigs) {#name, &p##name##PR, &p##name##NA},
const opEntry operations[] = {POLY_OPERATIONS(POLY_OP_ENTRY)};
#undef POLY_OP_ENTRY

void put(object stream, const char* text) { poly::Puts(stream, text); }

void putName(object stream, object cls) {
  char buf[32];
  put(stream, pClassLabel(cls, buf));
}

void describeClass(object stream, object cls) {
  put(stream, "class ");
  putName(stream, cls);
  int n = pClassRec(cls)->numPar;
  put(stream, n ? ": parents " : ": no parents");
  for (int i = 0; i < n; ++i) {
    if (i) put(stream, ", ");
    putName(stream, pParents(cls)[i]);
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "; ivSize %u\n", unsigned{pClassRec(cls)->ivSize});
  put(stream, buf);
}

// Is `owner` a parent of cls or of one of its ancestors?
bool reaches(object cls, object owner) {
  int n = pClassRec(cls)->numPar;
  for (int i = 0; i < n; ++i) {
    object q = pParents(cls)[i];
    if (q == owner || reaches(q, owner)) return true;
  }
  return false;
}

// The parts a call passes below cls, as rcsAinst searches: the last parent
// first, each parent before its own parents.
void putDeepPath(object stream, object cls, object owner) {
  for (int i = pClassRec(cls)->numPar - 1; i >= 0; --i) {
    object q = pParents(cls)[i];
    if (q == owner) return;
    if (reaches(q, owner)) {
      put(stream, ", ");
      putName(stream, q);
      return putDeepPath(stream, q, owner);
    }
  }
}

// The way from cls to the owner's part, as a call's lookup takes it: a
// direct part first, else through the last parent that leads there.
void putPath(object stream, object cls, object owner) {
  int n = pClassRec(cls)->numPar;
  for (int i = n - 1; i >= 0; --i)
    if (pParents(cls)[i] == owner) return;
  for (int i = n - 1; i >= 0; --i) {
    object q = pParents(cls)[i];
    if (reaches(q, owner)) {
      put(stream, " through ");
      putName(stream, q);
      return putDeepPath(stream, q, owner);
    }
  }
  put(stream, ", which no part of it holds");
}

void describeRecord(object stream, object cls, const pRcdType* e) {
  put(stream, "  ");
  putName(stream, cls);
  put(stream, ": ");
  bool null = pIsNull(e->pRtn);
  if (e->owner == cls) {
    put(stream, null ? "polyNull" : "own");
  } else {
    put(stream, null ? "polyNull from " : "from ");
    putName(stream, e->owner);
    putPath(stream, cls, e->owner);
  }
  put(stream, "\n");
}

void describeOperation(object stream, const opEntry& op) {
  put(stream, "operation ");
  put(stream, op.name);
  if (*op.pNA == 0) return put(stream, ": none\n");
  put(stream, ":\n");
  for (int i = 0; i < numClasses; ++i)
    if (const pRcdType* e = pSearch(*op.pRoot, *op.pNA, classList[i].cls))
      describeRecord(stream, classList[i].cls, e);
}

}  // namespace

void polyDescribe(object stream) {
  for (int i = 0; i < numClasses; ++i) describeClass(stream, classList[i].cls);
  for (const opEntry& op : operations) describeOperation(stream, op);
}
