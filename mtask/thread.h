// Thread: the kernel's record of one task slot.
#pragma once

#include "core/poly.h"

// The class handle; New(Thread, std::int16_t stkIndx) makes an instance.
extern pClass<std::int16_t> Thread;

void Thread_Install();
