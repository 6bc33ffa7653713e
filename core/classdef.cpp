// Classes and method registration: class records, routine tables, the alias registry.
#include "core/classdef.h"

#include <cstdlib>
#include <cstring>

#include "core/alias_internal.h"
#include "core/dispatch.h"
#include "core/error.h"
#include "core/names_internal.h"
#include "platform/heap.h"

classAli* aliRoot = nullptr;
std::int16_t numClass = 0;
classEntry* classList = nullptr;
int numClasses = 0;

namespace {

// The core's own structures are never retried: no memory, no process.
template <class T>
T* grow(T* block, std::size_t count) {
  void* p = heapRealloc(block, count * sizeof(T));
  if (!p) ExitMem();
  return static_cast<T*>(p);
}

classAli* findAlias(object cls) {
  if (!aliRoot) return nullptr;
  return static_cast<classAli*>(std::bsearch(&cls, aliRoot, numClass, sizeof(classAli), objCmp));
}

classAli* aliasEntry(object cls) {
  if (classAli* a = findAlias(cls)) return a;
  aliRoot = grow(aliRoot, numClass + 1);
  aliRoot[numClass] = classAli{cls, 0, nullptr};
  ++numClass;
  std::qsort(aliRoot, numClass, sizeof(classAli), objCmp);
  return findAlias(cls);
}

void noteClass(object cls) {
  void* p = heapRealloc(classList, (numClasses + 1) * sizeof(classEntry));
  if (!p) ExitMem();
  classList = static_cast<classEntry*>(p);
  classList[numClasses++] = classEntry{cls, nullptr};
}

}  // namespace

object newClass(object receiver, std::uint16_t cvSize, std::uint16_t ivSize, object* clsVar,
                const object* parents) {
  std::uint16_t numPar = 0;
  while (parents && parents[numPar]) ++numPar;
  void* block = heapZalloc(sizeof(clsType) + numPar * sizeof(object) + cvSize);
  if (!block) ExitMem();
  auto* cls = static_cast<object>(block);
  *clsVar = cls;
  pClassRec(cls)->ivSize = ivSize;
  pClassRec(cls)->numPar = numPar;
  for (int i = 0; i < numPar; ++i) pParents(cls)[i] = parents[i];
  noteClass(cls);
  // The cache may hold a failed search for a handle at this address.
  pCacheClear();
  return receiver;
}

void addPRcd(object cls, object owner, pRcdType** pRoot, std::int16_t* NAlias, pType newMorph,
             const void* sig) {
  pRcdType* was = *pRoot;
  if (*NAlias == 0) {
    *pRoot = grow<pRcdType>(nullptr, 1);
    (*pRoot)[0] = pRcdType{cls, owner, newMorph, sig};
    *NAlias = 1;
  } else {
    if (pSearch(*pRoot, *NAlias, cls)) return;
    *pRoot = grow(*pRoot, *NAlias + 1);
    (*pRoot)[*NAlias] = pRcdType{cls, owner, newMorph, sig};
    ++*NAlias;
    std::qsort(*pRoot, *NAlias, sizeof(pRcdType), objCmp);
  }
  // What the dispatch cache knew of this table no longer holds.
  pCacheTableMoved(was, *pRoot);
}

void addPFunc(object cls, pRcdType** pRoot, std::int16_t* NAlias, pType newMorph, const void* sig) {
  addPRcd(cls, cls, pRoot, NAlias, newMorph, sig);
  classAli* a = aliasEntry(cls);
  a->aliases = grow(a->aliases, a->numAlias + 1);
  a->aliases[a->numAlias] = aliasLst{pRoot, NAlias, newMorph, sig};
  ++a->numAlias;
}

void rcsAlias(object parent, object cls) {
  int n = pClassRec(parent)->numPar;
  for (int i = 0; i < n; ++i) {
    object q = pParents(parent)[i];
    if (const classAli* a = findAlias(q))
      for (int k = 0; k < a->numAlias; ++k) {
        const aliasLst& r = a->aliases[k];
        addPRcd(cls, q, r.pRoot, r.pNAlias, r.pRtn, r.sig);
      }
    rcsAlias(q, cls);
  }
}

void rmvAlias() {
  for (int i = 0; i < numClass; ++i) heapFree(aliRoot[i].aliases);
  heapFree(aliRoot);
  aliRoot = nullptr;
  numClass = 0;
}

int pClassIndex(object cls) {
  for (int i = 0; i < numClasses; ++i)
    if (classList[i].cls == cls) return i;
  return -1;
}

void pNameClass(object cls, const char* name) {
  int i = pClassIndex(cls);
  if (i < 0 || !name) return;
  std::size_t len = std::strlen(name) + 1;
  auto* copy = static_cast<char*>(heapAlloc(len));
  if (!copy) ExitMem();
  std::memcpy(copy, name, len);
  heapFree(classList[i].name);
  classList[i].name = copy;
}

const char* pClassName(object cls) {
  int i = pClassIndex(cls);
  return i < 0 ? nullptr : classList[i].name;
}
