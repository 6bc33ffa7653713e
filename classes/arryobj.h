// Array: equal-size elements on a Dyn part, and a character I/O object.
#pragma once

#include "core/poly.h"

// The class handle; New(Array, std::uint16_t numElems, std::uint16_t elemSize) makes an instance.
extern pClass<std::uint16_t, std::uint16_t> Array;

void Array_Install();
