// String: a zero-terminated text on an Array part.
#pragma once

#include "core/poly.h"

// The class handle; New(String, const char* source) makes an instance. New, Set and Add answer
// null for a null text, as for one too long for a block.
extern pClass<const char*> String;

void String_Install();
