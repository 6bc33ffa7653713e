// The Array's instance variables, shared by its module and its bulk moves (arrybulk.cpp).
#pragma once

#include <cstdint>

#include "classes/arryobj.h"
#include "classes/dynobj.h"
#include "classes/dynobj_internal.h"

using ArrayParents = pParentList<Dyn>;

struct ArrayVars {
  byte* base;  // the Dyn part's bytes, taken again after every resize
  std::uint16_t numElems;
  std::uint16_t elemSize;
  std::uint16_t curPos;  // next byte of Getc and Putc
};

// `part` is an instance of class Array itself.
inline ArrayVars* arrayVars(object part) {
  return pInstVarsAt<ArrayVars, ArrayParents::count>(part);
}

inline std::uint16_t arrayStorage(const ArrayVars* iv) {
  return static_cast<std::uint16_t>(iv->numElems * iv->elemSize);
}

inline ArrayBytes arrayBytesOf(ArrayVars* iv) {
  return ArrayBytes{iv->base, arrayStorage(iv), &iv->curPos};
}

// Acc and GetSz on an Array, read from its Dyn part without a dispatch: the
// variables of that part when the records are exactly an Array holding a
// Dyn (one class compare each), else null (an heir's record, an empty slot),
// and then the dispatch answers. The dispatch on such an Array would have
// checked and refreshed it, and nothing else; so the caller must hold an
// Array that cannot fail the check and whose refresh changes nothing: one
// that its own dispatch refreshed, that is held or was just made (the
// collector leaves held ones alone), or a part (never registered, it never
// ages below pAccFresh).
inline DynVars* arrayDynExact(object arr) {
  return arr && pInstRec(arr)->cls == Array ? dynExact(pParts(arr)[0]) : nullptr;
}

// What Acc on such an Array answers: its Dyn part's first byte.
inline object arrayAcc(object arr) {
  if (DynVars* d = arrayDynExact(arr)) [[likely]]
    return pObj(dynBytes(d));
  return poly::Acc(arr);
}
