// The demonstration's three tasks and the process-wide handles they share with main.
#pragma once

#include <cstdint>

#include "core/poly.h"

// The names are the program's own, in a namespace of their own, so that a
// header of the C library (unistd.h declares a pipe2) cannot collide.
namespace demo {

extern object STDOUT;    // the StdStrm over standard output; permanent
extern object t;         // the String "\nStill Here !!!!"; permanent
extern object pipe1;     // taskone writes, tasktwo reads
extern object pipe2;     // tasktwo writes, taskone reads
extern object task1hnd;  // the Threads of the three tasks, set by main
extern object task2hnd;
extern object safeHnd;
extern void* s;  // the block taskone takes every 180 passes

// The number a worker writes after reading z: z + 1 in 32 bits, so that
// after the largest number comes the smallest rather than an overflow.
constexpr std::int32_t nextNumber(std::int32_t z) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(z) + 1u);
}

// Only yields; keeps a ready task at hand for the scheduler.
void safety();
// The workers: each reads the other's number, prints a pass line, writes it plus one.
void taskone();
void tasktwo();

}  // namespace demo
