// Long integer class LInt: one signed 32-bit value and its texts.
#pragma once

#include "core/poly.h"

// The class handle; New(LInt, std::int32_t value) makes an instance.
extern pClass<std::int32_t> LInt;

void LInt_Install();
