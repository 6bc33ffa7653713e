// Polymorphic dispatch: the instance check, owning parts, the four lookups, the table order and
// the no-op routine (the table search and its cache: dispcache.h).
#pragma once
// Exported from libpoly.so: the library builds with hidden visibility.
#pragma GCC visibility push(default)

#include <bit>

#include "dispcache.h"
#include "object.h"

// objCmp: the order of every sorted table of the core. Both arguments point
// to a handle (a record is passed by its first field); handles compare as
// signed integers of full width. Answers 1, 0 or -1.
int objCmp(const void* elem1, const void* elem2);

// Where an instance record can lie: at an address aligned for it, from the
// end of every 16-bit number on (what a number passed as a handle mostly is;
// no system maps the first 64 KiB) up to the end of the user address space
// (2^47 bytes, 2^31 on a 32-bit system). Null, the all-bits handle and
// negative numbers down to -2^47 lie outside.
inline constexpr std::uintptr_t pInstLow = std::uintptr_t{1} << 16;
inline constexpr std::uintptr_t pInstHigh = std::uintptr_t{1} << (sizeof(void*) == 8 ? 47 : 31);
inline constexpr int pInstAlignBits = std::countr_zero(alignof(instType));

// The second half of the instance check, for a handle known to name an
// instance record, live or released (an entry of the collector's ring, made
// by a registration that checked it): the verify word alone.
inline bool pNamesLive(object inst) { return pInstRec(inst)->verify == pVerifyFor(inst); }

// The instance check: `inst` is a live instance record, of the generation
// the handle names. The place of the address (pInstAddr: one past the user
// address space lies past every address) is tested before the verify word
// is read, with one test of the high bits: rotated, the offset from
// pInstLow has a misaligned address's low bits on top, and one below
// pInstLow wrapped round to the top already.
inline bool pIsInstance(object inst) {
  constexpr int spanBits = std::bit_width(pInstHigh - 1);
  std::uintptr_t offset = pInstAddr(inst) - pInstLow;
  if (std::rotr(offset, pInstAlignBits) >> (spanBits - pInstAlignBits)) return false;
  return pNamesLive(inst);
}

// The instance check with access refresh: a failure sets pErrBADINSTANCE and
// ends the process with its text (pErrAbort); a pass raises lastAcc to
// pAccFresh if lower. A lookup passes the table it serves, whose operation
// the fatal text's second line then names (pFailLine).
inline const pRcdType* const pNoTable = reinterpret_cast<const pRcdType*>(~std::uintptr_t{0});
[[noreturn]] void pBadInstance(object inst, const pRcdType* pRoot = pNoTable);
inline void pCheckInst(object inst, const pRcdType* pRoot = pNoTable) {
  if (!pIsInstance(inst)) [[unlikely]]
    pBadInstance(inst, pRoot);
  instType* rec = pInstRec(inst);
  if (rec->lastAcc < pAccFresh) rec->lastAcc = pAccFresh;
}

// The part of class aClass somewhere inside instance's parts (never instance
// itself), searching the last parent first; null when none, and for a null
// instance (an empty part slot).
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

// A record and the receiver its routine runs on.
struct pFound {
  const pRcdType* rec;
  object self;
};

// The lookup of every ordinary call, in full. Checks and refreshes r, finds
// the record of its class and, for an inherited routine, the part owned by
// the record's owner. Answers the record (null after setting pErrNum to
// pErrBADALIAS; the typed helpers then call Err) and the receiver for the
// routine. A missing owning part reports pErrFATALDATA through Err.
pFound pFindSlow(const pRcdType* pRoot, std::int16_t NAlias, object r);

// The lookup of every ordinary call: pFindSlow's answer, with the record in
// the result and the receiver for the routine in *slot. The record may be
// the cache's copy, good until the next lookup.
inline const pRcdType* pFind(const pRcdType* pRoot, std::int16_t NAlias, object* slot) {
  // What the cache answers, in line. Everything else (a bad instance, no
  // record, a first call, a path that no longer holds) takes the full path,
  // which repeats the check, searches and reports the error.
  object r = *slot;
  // The empty asm keeps the count in one register for the cache's compare
  // and the full path's call: left to itself, the compiler holds it twice
  // and copies it at every call.
  asm("" : "+r"(NAlias));
  if (pIsInstance(r)) [[likely]] {
    instType* rec = pInstRec(r);
    if (rec->lastAcc < pAccFresh) rec->lastAcc = pAccFresh;
    if (const pRcdType* e = pCacheAnswer(pRoot, NAlias, r, slot)) [[likely]]
      return e;
  }
  pFound f = pFindSlow(pRoot, NAlias, r);
  *slot = f.self;
  return f.rec;
}

// The lookups of the dispatch itself. DpLookUp answers dfltRtn for receiver
// -1 or when the class has no record; getMorph rewrites *instance for good
// and answers null when there is no routine or no owning part. (pLookUp and
// CpLookUp, which answer memErr, are the catalogue's: see ops.h.)
inline pType DpLookUp(const pRcdType* pRoot, std::int16_t NAlias, pType dfltRtn, object receiver) {
  if (receiver == pMinusOne) return dfltRtn;
  pCheckInst(receiver, pRoot);
  const pRcdType* e = pCacheSearch(pRoot, NAlias, pInstRec(receiver)->cls);
  return e ? e->pRtn : dfltRtn;
}
pType getMorph(const pRcdType* pRoot, std::int16_t NAlias, object* instance);

// The record-level forms behind CpLookUp and getMorph, for the typed helpers.
// Like pFind they may answer the dispatch cache's copy of the record: read
// it before the next lookup.
inline const pRcdType* cpFind(const pRcdType* pRoot, std::int16_t NAlias, object cls) {
  return pCacheSearch(pRoot, NAlias, cls);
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

#pragma GCC visibility pop
