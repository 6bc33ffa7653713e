// Thread: the kernel's record of one task slot.
#pragma once

#include "core/poly.h"

// The class handle; New(Thread, std::int16_t stkIndx) makes an instance.
extern pClass<std::int16_t> Thread;

// The bits of a Thread's flags; InUse, IsBlk and IsCur answer the bit itself.
inline constexpr int threadUsed = 1;     // the slot holds a task
inline constexpr int threadBlocked = 2;  // the task waits in a semaphore's list, or sleeps
inline constexpr int threadCurrent = 4;  // the task is the running one

void Thread_Install();
