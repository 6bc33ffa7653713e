// Classes and method registration: class records, routine tables, the alias registry.
#include "core/classdef.h"

#include <bit>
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

// The growing arrays of this file (routine tables, the alias registry and
// its lists, the class list) hold room for bit_ceil(count) entries: they
// double when the count reaches a power of two, so that adding N entries
// copies fewer than 2N instead of N^2 / 2. The room is known from the count
// alone; only blocks grown here from an empty array keep to it.
template <class T>
T* roomForOneMore(T* block, std::size_t count) {
  if (count != 0 && !std::has_single_bit(count)) return block;
  return grow(block, count == 0 ? 1 : 2 * count);
}

// Puts `entry` into the sorted array at its place (after every entry whose
// class is not above its own) and answers the array, which may have moved.
// Class records mostly come at rising addresses, so most entries go last and
// nothing is moved.
template <class T>
T* insertSorted(T* block, std::size_t count, const T& entry) {
  block = roomForOneMore(block, count);
  auto key = reinterpret_cast<std::intptr_t>(entry.cls);
  std::size_t lo = 0, hi = count;
  while (lo < hi) {
    std::size_t mid = lo + (hi - lo) / 2;
    if (reinterpret_cast<std::intptr_t>(block[mid].cls) <= key)
      lo = mid + 1;
    else
      hi = mid;
  }
  std::memmove(block + lo + 1, block + lo, (count - lo) * sizeof(T));
  block[lo] = entry;
  return block;
}

classAli* findAlias(object cls) {
  if (!aliRoot) return nullptr;
  return static_cast<classAli*>(std::bsearch(&cls, aliRoot, numClass, sizeof(classAli), objCmp));
}

classAli* aliasEntry(object cls) {
  if (classAli* a = findAlias(cls)) return a;
  if (numClass == pMaxRecords) pFatal(pTooManyClasses);
  aliRoot = insertSorted(aliRoot, numClass, classAli{cls, 0, nullptr});
  ++numClass;
  return findAlias(cls);
}

void noteClass(object cls) {
  // From the first class on, a fatal text's second line can name classes.
  if (numClasses == 0) pFailNamesWith(pNameReceiver);
  classList = roomForOneMore(classList, numClasses);
  classList[numClasses++] = classEntry{cls, nullptr};
}

}  // namespace

object newClass(object receiver, std::uint16_t cvSize, std::uint16_t ivSize, object* clsVar,
                const object* parents) {
  // Refused before anything is made: no table can then hold more records
  // than its count can number.
  if (numClasses == pMaxRecords) pFatal(pTooManyClasses);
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
    // Only a caller that registers for handles newClass did not make can get here.
    if (*NAlias == pMaxRecords) pFatal(pTooManyClasses);
    *pRoot = insertSorted(*pRoot, *NAlias, pRcdType{cls, owner, newMorph, sig});
    ++*NAlias;
  }
  // What the dispatch cache knew of this table no longer holds.
  pCacheTableMoved(was, *pRoot);
}

void addPFunc(object cls, pRcdType** pRoot, std::int16_t* NAlias, pType newMorph, const void* sig) {
  addPRcd(cls, cls, pRoot, NAlias, newMorph, sig);
  classAli* a = aliasEntry(cls);
  if (a->numAlias == pMaxRecords) pFatal(pTooManyRoutines);
  a->aliases = roomForOneMore(a->aliases, a->numAlias);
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
  // From the newest: an installer names the class it has just made.
  for (int i = numClasses - 1; i >= 0; --i)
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
