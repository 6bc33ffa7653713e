// Stream: character, line, block and formatted transfers over an I/O object.
#pragma once
// Exported from libpoly.so: the library builds with hidden visibility.
#pragma GCC visibility push(default)

#include <cstdint>

#include "../core/poly.h"

// The class handle; New(Stream, object ioObj, const char* mode) makes an instance. The mode's
// letters, anywhere in it: "r" readable, "w" writable, "+" both, "t" text mode (a line feed
// written goes out after a carriage return, a carriage return read is dropped); other letters
// are ignored, so a mode with none of "r", "w" and "+" makes a stream that refuses every
// transfer.
extern pClass<object, const char*> Stream;

// What a Stream answers, over the character I/O object it was made on (Putc and Getc of the
// object do the transfers; see ops.h for the character operations):
//  Stat(r)                the indicator bits below, with its mode and direction bits.
//  Puts(r, s)             -1 also for an empty text.
//  Print(r, format, ...)  as printf does, through one shared buffer; answers the characters
//                         written, or -1. Scan is StdStrm's alone: on a Stream it ends the
//                         process with "Bad Alias for polymorph function" (read a line with
//                         Gets and take it apart with std::sscanf).
//  Read, Write            answer the bytes moved.
//  UnGet(r, c)            pushes `c` back for the next Getc; answers it as 0 to 255, or -1
//                         when refused.
//  GetPos(r)              its I/O object's position.
//  SetPos(r, pos)         clears the end-of-data bit (with 0, every indicator) and answers its
//                         I/O object's answer.
//  ClrErr(r)              clears the error and end-of-data indicators; answers the receiver.

// The indicator bits Stat answers, a StdStrm's as a Stream's.
inline constexpr std::uint16_t streamErrBit = 0x0010;  // an error happened
inline constexpr std::uint16_t streamEndBit = 0x0020;  // the end of the data was reached

void Stream_Install();

#pragma GCC visibility pop
