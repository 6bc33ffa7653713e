// Array: equal-size elements on a Dyn part, and a character I/O object.
#pragma once

#include "core/poly.h"

// The class handle; New(Array, std::uint16_t numElems, std::uint16_t elemSize) makes an instance.
// PutEl answers null for a null item, as past the last element.
extern pClass<std::uint16_t, std::uint16_t> Array;

// For a stream's bulk transfer over an Array part without a call per byte:
// the bytes, their count and the position that the Array's own Getc and
// Putc use. arrayOwns tells whether a routine a lookup found is one of them.
struct ArrayBytes {
  byte* base;
  std::uint16_t size;
  std::uint16_t* curPos;
};
bool arrayOwnsGetc(pType rtn);
bool arrayOwnsPutc(pType rtn);
// `part` is an instance of class Array itself (what getMorph left).
ArrayBytes arrayBytes(object part);

void Array_Install();
