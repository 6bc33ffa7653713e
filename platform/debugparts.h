// The platform's state that a debugger reads from memory alone (the heap's figures, the task
// stacks' layout), gathered by the library's debugger descriptor (core/debuginfo.cpp).
#pragma once

#include <cstddef>

// Where heapStats finds its figures. Each points at the heap's own variable.
struct heapDebugPart {
  const std::size_t* budget;
  const std::size_t* inUse;
  const std::size_t* lowestAvail;
  const unsigned long* allocs;  // allocations asked for, refused ones included
  const unsigned long* refused;
};
extern const heapDebugPart heapDebug;

// Where taskStackTop finds the stacks: slot k's stack ends at *base + (k + 1) *
// *span and holds *bytes below that, for the *count slots mapped.
struct stackDebugPart {
  char* const* base;
  const std::size_t* span;
  const std::size_t* bytes;
  const int* count;
};
extern const stackDebugPart stackDebug;

// Where taskStackHighWater finds its marks: marked[k] says whether slot k's
// stack holds the pattern, each byte of it `pattern` while untouched.
struct stackMarkDebugPart {
  const bool* marked;
  std::size_t pattern;
};
extern const stackMarkDebugPart stackMarkDebug;
