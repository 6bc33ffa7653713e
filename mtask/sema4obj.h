// Semaphore Sema4: a counting semaphore whose waiting tasks stand in its list.
#pragma once

#include "core/poly.h"

// The class handle; New(Sema4, std::int16_t initVal) makes an instance.
extern pClass<std::int16_t> Sema4;

void Sema4_Install();
