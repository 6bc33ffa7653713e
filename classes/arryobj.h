// Array: equal-size elements on a Dyn part, and a character I/O object.
#pragma once

#include "core/poly.h"

// The class handle; New(Array, std::uint16_t numElems, std::uint16_t elemSize) makes an instance.
// PutEl answers null for a null item, as past the last element.
extern pClass<std::uint16_t, std::uint16_t> Array;

// The Array's bytes at its character position: the steps of its own Getc
// and Putc, which a stream's bulk transfer over an Array part takes in line
// instead of a call per byte. arrayOwnsGetc and arrayOwnsPutc tell whether
// a routine a lookup found is the Array's own.
struct ArrayBytes {
  byte* base;
  std::uint16_t size;
  std::uint16_t* curPos;  // the Array's own position: a byte moved advances it

  // The byte at the position, or -1 at the end (or past it, after a ReSz).
  object get() const {
    if (*curPos >= size) return pMinusOne;
    return pNum(base[(*curPos)++]);
  }
  // Stores the low byte of c at the position and answers it, or -1 at the end.
  object put(int c) const {
    if (*curPos >= size) return pMinusOne;
    auto b = static_cast<byte>(c);
    base[(*curPos)++] = b;
    return pNum(b);
  }
};
bool arrayOwnsGetc(pType rtn);
bool arrayOwnsPutc(pType rtn);
// `part` is an instance of class Array itself (what getMorph left).
ArrayBytes arrayBytes(object part);

void Array_Install();
