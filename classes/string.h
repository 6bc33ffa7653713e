// String: a zero-terminated text on an Array part.
#pragma once

#include "core/poly.h"

// The class handle; New(String, const char* source) makes an instance.
extern pClass<const char*> String;

void String_Install();
