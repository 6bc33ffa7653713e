// Long integer class LInt: one signed 32-bit value and its texts.
#pragma once
// Exported from libpoly.so: the library builds with hidden visibility.
#pragma GCC visibility push(default)

#include "../core/poly.h"

// The class handle; New(LInt, std::int32_t value) makes an instance.
extern pClass<std::int32_t> LInt;

// What an LInt answers:
//  Set(r, std::int32_t)  the new value; answers the receiver.
//  Acc(r)                the address of its value.
//  ToStd(r)              its value as decimal text in the class's one shared buffer, which
//                        every conversion overwrites; answers the buffer.
//  ToAlt(r)              the same as lower-case hexadecimal text, in the same buffer.
//  ToLInt(r)             the receiver itself.
//  GetESz(r)             4, the size of its value.
//  Put(r, stream)        its decimal text written with Puts on `stream`; answers -1 when
//                        written, null when Puts failed.

void LInt_Install();

#pragma GCC visibility pop
