// Dynamic block Dyn: a byte block held inside its own instance record.
#pragma once
// Exported from libpoly.so: the library builds with hidden visibility.
#pragma GCC visibility push(default)

#include "../core/poly.h"

// The class handle; New(Dyn, std::uint16_t size) makes an instance.
extern pClass<std::uint16_t> Dyn;

// The largest block: its instance-variable size, the block plus the size
// field, must still fit the 16 bits of the class record. New refuses a
// larger size with null, and ReSz to one with null and the old block kept.
inline constexpr std::uint16_t dynMaxSize = 65531;

// What a Dyn answers:
//  Acc(r)           the first byte of the block, 2 bytes past an 8-byte boundary (it follows the
//                   16-bit size): aligned for 1- and 2-byte values only.
//  GetSz(r)         the bytes of storage, as a number.
//  ReSz(r, size)    a block of `size` bytes keeping what fits; a stand-alone Dyn answers the
//                   new block, which replaces it (a part is replaced inside its whole). The old
//                   handle is released (at once, or at the collector's next look at it: use
//                   it no more), and the new block is the collector's even
//                   when the old one was permanent: makePerm it again to keep it.

void Dyn_Install();

#pragma GCC visibility pop
