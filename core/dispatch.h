// Polymorphic dispatch: the four lookups, the table order and the no-op routine.
#pragma once

#include <bit>

#include "core/object.h"

// objCmp: the order of every sorted table of the core. Both arguments point
// to a handle (a record is passed by its first field); handles compare as
// signed integers of full width. Answers 1, 0 or -1.
int objCmp(const void* elem1, const void* elem2);

// The table search: answers the record whose class is `key`, or null. A
// table holds at most one record per class, so any search of the sorted
// array finds the same record; this one halves the range without a branch
// per step, which keeps a dispatch free of mispredicted jumps.
inline const pRcdType* pSearch(const pRcdType* pRoot, std::int16_t NAlias, object key) {
  if (NAlias <= 0) return nullptr;
  auto k = reinterpret_cast<std::intptr_t>(key);
  const pRcdType* base = pRoot;
  for (auto n = static_cast<std::size_t>(NAlias); n > 1; n -= n / 2) {
    const pRcdType* mid = base + n / 2;
    base = reinterpret_cast<std::intptr_t>(mid->cls) <= k ? mid : base;
  }
  return base->cls == key ? base : nullptr;
}

// Where an instance record can lie: at an address aligned for it, from the
// end of every 16-bit number on (what a number passed as a handle mostly is;
// no system maps the first 64 KiB), over a span that covers any user address
// space (2^56 bytes, 2^31 on a 32-bit system). Null, the all-bits handle and
// negative numbers lie outside.
inline constexpr std::uintptr_t pInstLow = std::uintptr_t{1} << 16;
inline constexpr int pInstSpanBits = sizeof(void*) == 8 ? 56 : 31;
inline constexpr int pInstAlignBits = std::countr_zero(alignof(instType));

// The instance check: `inst` is a live instance record. The place is tested
// before the verify word is read, with one test of the high bits: rotated,
// the offset from pInstLow has a misaligned handle's low bits on top, and
// one below pInstLow wrapped round to the top already.
inline bool pIsInstance(object inst) {
  auto a = reinterpret_cast<std::uintptr_t>(inst);
  if (std::rotr(a - pInstLow, pInstAlignBits) >> (pInstSpanBits - pInstAlignBits)) return false;
  auto low = static_cast<std::uint16_t>(a);
  return pInstRec(inst)->verify == static_cast<std::uint16_t>(~low);
}

// The instance check with access refresh: a failure sets pErrBADINSTANCE and
// ends the process with its text (pErrAbort); a pass raises lastAcc to
// pAccFresh if lower.
[[noreturn]] void pBadInstance(object inst);
inline void pCheckInst(object inst) {
  if (!pIsInstance(inst)) [[unlikely]]
    pBadInstance(inst);
  instType* rec = pInstRec(inst);
  if (rec->lastAcc < pAccFresh) rec->lastAcc = pAccFresh;
}

// The lookup of every ordinary call. Checks and refreshes the instance in
// *slot, finds the record of its class and, for an inherited routine, puts
// the part owned by the record's owner into *slot. Answers the record, or
// null after setting pErrNum to pErrBADALIAS (the typed helpers then call
// Err). A missing owning part reports pErrFATALDATA through Err.
const pRcdType* pFindSlow(const pRcdType* pRoot, std::int16_t NAlias, object* slot);

// The part of class aClass somewhere inside instance's parts (never instance
// itself), searching the last parent first; null when none.
object rcsAinst(object aClass, object instance);

// The part of r that belongs to `owner`, searched below the direct parts
// (through the parts' own parts, the last part first); null when none.
object pDeepPart(object r, object owner);

// The part of r that belongs to `owner`: a direct part first (the last
// parent first), then one reached through the parts' own parts.
inline object pOwnerPart(object r, object owner) {
  object cls = pInstRec(r)->cls;
  const object* parents = pParents(cls);
  for (int i = pClassRec(cls)->numPar - 1; i >= 0; --i)
    if (parents[i] == owner) return pParts(r)[i];
  return pDeepPart(r, owner);
}

inline const pRcdType* pFind(const pRcdType* pRoot, std::int16_t NAlias, object* slot) {
  // The paths that succeed, in line. Every failure (a bad instance, no
  // record, no owning part) takes the full path, which repeats the check and
  // the search and reports the error.
  object r = *slot;
  if (pIsInstance(r)) [[likely]] {
    instType* rec = pInstRec(r);
    if (rec->lastAcc < pAccFresh) rec->lastAcc = pAccFresh;
    object cls = rec->cls;
    const pRcdType* e = pSearch(pRoot, NAlias, cls);
    if (e) [[likely]] {
      if (e->owner == cls) return e;
      if (object part = pOwnerPart(r, e->owner)) {
        *slot = part;
        return e;
      }
    }
  }
  return pFindSlow(pRoot, NAlias, slot);
}

// The lookups of the dispatch itself. DpLookUp answers dfltRtn for receiver
// -1 or when the class has no record; getMorph rewrites *instance for good
// and answers null when there is no routine or no owning part. (pLookUp and
// CpLookUp, which answer memErr, are the catalogue's: see ops.h.)
inline pType DpLookUp(const pRcdType* pRoot, std::int16_t NAlias, pType dfltRtn, object receiver) {
  if (receiver == pMinusOne) return dfltRtn;
  pCheckInst(receiver);
  const pRcdType* e = pSearch(pRoot, NAlias, pInstRec(receiver)->cls);
  return e ? e->pRtn : dfltRtn;
}
pType getMorph(const pRcdType* pRoot, std::int16_t NAlias, object* instance);

// The record-level forms behind CpLookUp and getMorph, for the typed helpers.
inline const pRcdType* cpFind(const pRcdType* pRoot, std::int16_t NAlias, object cls) {
  return pSearch(pRoot, NAlias, cls);
}
const pRcdType* morphFind(const pRcdType* pRoot, std::int16_t NAlias, object* instance);

// Does nothing and answers its receiver. One instantiation per signature, so
// that each table calls it with exactly the arguments it was registered for.
template <class... A>
object polyNull(object instance, A...) {
  return instance;
}

// Is this routine one of the polyNull instantiations registered so far?
bool pIsNull(pType rtn);
void pNoteNull(pType rtn);

// Erases a routine's signature for storage in a table.
template <class F>
inline pType pErase(F* fn) {
  return reinterpret_cast<pType>(fn);
}
