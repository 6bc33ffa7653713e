// Array: equal-size elements on a Dyn part, and a character I/O object.
#pragma once
// Exported from libpoly.so: the library builds with hidden visibility.
#pragma GCC visibility push(default)

#include <cstddef>
#include <cstdint>

#include "../core/poly.h"

// The class handle; New(Array, std::uint16_t numElems, std::uint16_t elemSize) makes an instance,
// or answers null when numElems x elemSize is more than a block holds (dynMaxSize).
extern pClass<std::uint16_t, std::uint16_t> Array;

// What an Array answers (besides Acc and GetSz of its Dyn part: the first byte, the bytes):
//  ReSz(r, size)             `size` elements; answers the receiver, or null (nothing changed)
//                            when they would be more than a block holds.
//  GetEl(r, element)         the address of the element, or null past the last. The elements
//                            lie in the Dyn block, which starts 2 bytes past an 8-byte
//                            boundary: an element of 4 or 8 bytes is not aligned for its
//                            type, so copy it out and in (std::memcpy, PutEl) rather than
//                            reading it through a pointer of that type.
//  PutEl(r, element, item)   copies one element from `item` into the element; answers its
//                            address, or null past the last or for a null item.
//  GetESz(r), GetNel(r)      the element size and the number of elements, as numbers.
//  Putc(r, c), Getc(r)       the next byte written or read at the position (see ops.h).
//  GetPos(r)                 the next byte's position, -1 at or past the end.
//  SetPos(r, pos)            1, or null outside the storage.
//  ClrErr(r)                 nothing; answers the receiver.

void Array_Install();

// The Array's own byte moves, for a stream whose bulk transfer found the
// Array's Getc or Putc (arrayOwnsGetc, arrayOwnsPutc tell): the stream keeps
// its modes and indicators, and the Array moves the bytes. Every `part` below
// is an instance of class Array itself, as getMorph leaves it.
bool arrayOwnsGetc(pType rtn);
bool arrayOwnsPutc(pType rtn);

// Do the na bytes at a and the nb bytes at b share a byte?
inline bool bytesMeet(const void* a, std::size_t na, const void* b, std::size_t nb) {
  auto x = reinterpret_cast<std::uintptr_t>(a);
  auto y = reinterpret_cast<std::uintptr_t>(b);
  return x < y + nb && y < x + na;
}

// The Array's bytes at its position: the steps of its own Getc and Putc.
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
ArrayBytes arrayBytes(object part);

// The same steps taken afresh at every byte, exactly as the Array's Getc and
// Putc: for bytes of the caller's that lie over the Array's position.
struct ArrayCalls {
  object part;
  object get() const { return arrayBytes(part).get(); }
  object put(int c) const { return arrayBytes(part).put(c); }
};

// Runs `steps(s)`, s the Array's byte steps (an ArrayBytes or an ArrayCalls),
// for a transfer whose every byte the stream looks at (its text mode).
// `mem` and `n` are the caller's bytes the transfer reads or writes. The
// position stays in a local while it runs (each byte stored could otherwise
// be the position, for all the compiler knows, and every step would wait on
// the last), unless those bytes really lie over it.
template <class Steps>
object arraySteps(object part, const void* mem, std::size_t n, Steps steps) {
  ArrayBytes a = arrayBytes(part);
  if (bytesMeet(mem, n, a.curPos, sizeof *a.curPos)) return steps(ArrayCalls{part});
  std::uint16_t pos = *a.curPos;
  object rv = steps(ArrayBytes{a.base, a.size, &pos});
  *a.curPos = pos;
  return rv;
}

// The bulk moves of a raw transfer: each moves what a run of the Array's
// Putc or Getc would, byte after byte in the same order (so the caller's
// bytes may even lie in the Array's, or over its position), and stops where
// they would: at the first byte refused at the end.
struct ArrayRun {
  std::uint16_t moved;  // the bytes stored or taken
  bool end;             // a byte met the end: that Putc or Getc would have answered -1
  byte last;            // the last byte moved, when one was
};
// The bytes of `s` up to its terminator.
ArrayRun arrayPuts(object part, const char* s);
// Up to `n` bytes into `d`, through the first line feed; stores no terminator.
ArrayRun arrayGets(object part, char* d, std::uint16_t n);
// `n` bytes from `p`, and `n` bytes into `p`.
ArrayRun arrayWrite(object part, const byte* p, std::uint16_t n);
ArrayRun arrayRead(object part, byte* p, std::uint16_t n);

#pragma GCC visibility pop
