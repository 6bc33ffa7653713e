// The scheduler's slot tables as a debugger reads them (the descriptor in core/debuginfo.cpp).
#pragma once

#include <cstdint>

#include "core/poly.h"
#include "mtask/mtask.h"

// Where MTaskIni keeps each slot's Thread, its routine (one of the two
// tables, the other null), the routine's object and the slot's switch count.
// The tables' pointers are null before MTaskIni.
struct kernelDebugPart {
  object* const* threads;
  TRtnType* const* routines;
  TArgRtnType* const* argRoutines;
  object* const* args;
  const std::uint64_t* switchIns;
};
extern const kernelDebugPart kernelDebug;
