// Polymorphic dispatch: the four lookups, the table order and the no-op routine.
#pragma once

#include "core/object.h"

// objCmp: the order of every sorted table of the core. Both arguments point
// to a handle (a record is passed by its first field); handles compare as
// signed integers of full width. Answers 1, 0 or -1.
int objCmp(const void* elem1, const void* elem2);

// The exact table search: starts at count/2 and moves by max(1, count/2 >> k).
// Answers the record whose class is `key`, or null (never loops on a key that
// lies between two records).
const pRcdType* pSearch(const pRcdType* pRoot, std::int16_t NAlias, object key);

// The instance check: `inst` is a live instance record. Fails for null.
bool pIsInstance(object inst);

// The instance check with access refresh: a failure sets pErrBADINSTANCE and
// ends the process through memErr; a pass raises lastAcc to 1000 if lower.
void pCheckInst(object inst);

// The lookup of every ordinary call. Checks and refreshes the instance in
// *slot, finds the record of its class and, for an inherited routine, puts
// the part owned by the record's owner into *slot. Answers the record, or
// null after setting pErrNum to pErrBADALIAS (the typed helpers then call
// Err). A missing owning part reports pErrFATALDATA through Err.
const pRcdType* pFind(const pRcdType* pRoot, std::int16_t NAlias, object* slot);

// The four lookups as the design names them. pLookUp answers the Err routine
// for the receiver when its class has no record; CpLookUp answers baseRtn for
// receiver -1 and memErr for an unknown class; DpLookUp answers dfltRtn for
// receiver -1 or when the class has no record; getMorph rewrites *instance
// for good and answers null when there is no routine or no owning part.
pType pLookUp(const pRcdType* pRoot, std::int16_t NAlias, object* slot);
pType CpLookUp(const pRcdType* pRoot, std::int16_t NAlias, pType baseRtn, object receiver);
pType DpLookUp(const pRcdType* pRoot, std::int16_t NAlias, pType dfltRtn, object receiver);
pType getMorph(const pRcdType* pRoot, std::int16_t NAlias, object* instance);

// The record-level forms behind CpLookUp and getMorph, for the typed helpers.
const pRcdType* cpFind(const pRcdType* pRoot, std::int16_t NAlias, object cls);
const pRcdType* morphFind(const pRcdType* pRoot, std::int16_t NAlias, object* instance);

// Does nothing and answers its receiver. One instantiation per signature, so
// that each table calls it with exactly the arguments it was registered for.
template <class... A>
object polyNull(object instance, A...) {
  return instance;
}

// Erases a routine's signature for storage in a table.
template <class F>
inline pType pErase(F* fn) {
  return reinterpret_cast<pType>(fn);
}
