// The Array's instance variables, shared by its module and its bulk moves (arrybulk.cpp).
#pragma once

#include <cstdint>

#include "classes/arryobj.h"
#include "classes/dynobj.h"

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
