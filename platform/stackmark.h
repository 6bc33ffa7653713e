// Stack high-water marks of the task slots: a pattern laid on a fresh stack, read back later.
#pragma once

#include <cstddef>

// Fills the whole stack of `slot` with the watermark pattern (taskStacksIni
// first). Only for a stack nothing runs on: a slot about to start afresh.
void taskStackMark(int slot);

// Bytes of the slot's stack ever used since its last taskStackMark: from the
// top down to the deepest byte that no longer holds the pattern. 0 for a slot
// never marked or out of range.
std::size_t taskStackHighWater(int slot);
