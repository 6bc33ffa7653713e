// Array: equal-size elements on a Dyn part, and a character I/O object.
#pragma once

#include "core/poly.h"

// The class handle; New(Array, std::uint16_t numElems, std::uint16_t elemSize) makes an instance.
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

// What an Array answers (besides Acc and GetSz of its Dyn part: the first byte, the bytes):
//  ReSz(r, size)             `size` elements; answers the receiver.
//  GetEl(r, element)         the address of the element, or null past the last.
//  PutEl(r, element, item)   copies one element from `item` into the element; answers its
//                            address, or null past the last or for a null item.
//  GetESz(r), GetNel(r)      the element size and the number of elements, as numbers.
//  Putc(r, c), Getc(r)       the next byte written or read at the position (see ops.h).
//  GetPos(r)                 the next byte's position, -1 at or past the end.
//  SetPos(r, pos)            1, or null outside the storage.
//  ClrErr(r)                 nothing; answers the receiver.

void Array_Install();
