// Standard stream StdStrm: the stream operations over a standard file.
#pragma once
// Exported from libpoly.so: the library builds with hidden visibility.
#pragma GCC visibility push(default)

#include <cstdio>

#include "../core/poly.h"

// The class handle; New(StdStrm, std::FILE* fStream) makes an instance, or answers null for a
// null file.
extern pClass<std::FILE*> StdStrm;

// What a StdStrm answers, each through one standard file function (see ops.h for the
// character operations):
//  Acc(r)                 its FILE*.
//  Stat(r)                the indicator bits of stream.h, as the file reports them.
//  Read, Write            answer the whole items moved.
//  Scan(r, format, ...)   as scanf does; answers the fields assigned, or -1.
//  UnGet(r, c)            pushes `c` back for the next Getc; answers it as 0 to 255, or -1
//                         when refused.
//  GetPos(r)              ftell's answer.
//  SetPos(r, pos)         0 on success.
//  ClrErr(r)              clears the error and end-of-data indicators; answers the receiver.
// A null text, buffer or format (Puts, Gets, Read, Write, Print, Scan) is never handed on: the
// answer is the function's own failure result (EOF, null, no items, -1).

void StdStrm_Install();

#pragma GCC visibility pop
