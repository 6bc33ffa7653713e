// Stream: character, line, block and formatted transfers over an I/O object.
#pragma once

#include "core/poly.h"

// The class handle; New(Stream, object ioObj, const char* mode) makes an instance.
extern pClass<object, const char*> Stream;

void Stream_Install();
