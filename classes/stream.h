// Stream: character, line, block and formatted transfers over an I/O object.
#pragma once

#include <cstdint>

#include "core/poly.h"

// The class handle; New(Stream, object ioObj, const char* mode) makes an instance.
extern pClass<object, const char*> Stream;

// The indicator bits Stat answers, a StdStrm's as a Stream's.
inline constexpr std::uint16_t streamErrBit = 0x0010;  // an error happened
inline constexpr std::uint16_t streamEndBit = 0x0020;  // the end of the data was reached

void Stream_Install();
