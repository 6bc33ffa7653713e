// Dynamic block Dyn: a byte block held inside its own instance record.
#pragma once

#include "core/poly.h"

// The class handle; New(Dyn, std::uint16_t size) makes an instance.
extern pClass<std::uint16_t> Dyn;

void Dyn_Install();
