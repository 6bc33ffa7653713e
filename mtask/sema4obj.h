// Semaphore Sema4: a counting semaphore whose waiting tasks stand in its list.
#pragma once
// Exported from libpoly.so: the library builds with hidden visibility.
#pragma GCC visibility push(default)

#include <cstdint>

#include "../core/poly.h"

// The class handle; New(Sema4, std::int16_t initVal) makes an instance.
extern pClass<std::int16_t> Sema4;

// What a Sema4 answers; `task` is always the calling task's own Thread:
//  Acc(r)             the number of waiting tasks, as a number.
//  Query(r)           the count of free units, signed.
//  Wait(r, task)      takes a unit, or blocks the caller until a Signal hands it one: a switch
//                     point. Answers `task`.
//  Signal(r, task)    hands a unit to the longest-waiting task, which makes the caller yield
//                     (a switch point), or adds it to the count. Answers `task`.
//  Kill(r)            readies every waiting task and answers the dead receiver. On anything
//                     built on a Sema4 (a Pipe, a class of a program's own) the same: its Sema4
//                     part's waiters are readied, and it is released with all its parts.

void Sema4_Install();

// Wait with a deadline, on a Sema4 or on anything with a Sema4 part (a
// Pipe's lock): takes a unit as Wait does, or waits at most ms milliseconds
// (steady clock) for a Signal to hand it one. Answers 1 when the unit was
// taken, 0 when the time ran out first (at once for ms 0 or less and no
// unit free); a task whose time ran out is no longer among the waiters, and
// the count, the others' order and later Signals are as if it had never
// waited. A semaphore's Kill counts as a Signal. task is the caller's own
// Thread.
std::int16_t TimedWait(object sema, object task, pFit<std::int32_t> ms);

#pragma GCC visibility pop
