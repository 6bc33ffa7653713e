// Semaphore Sema4: a counting semaphore whose waiting tasks stand in its list.
#pragma once

#include "core/poly.h"

// The class handle; New(Sema4, std::int16_t initVal) makes an instance.
extern pClass<std::int16_t> Sema4;

// What a Sema4 answers; `task` is always the calling task's own Thread:
//  Acc(r)             the number of waiting tasks, as a number.
//  Query(r)           the count of free units, signed.
//  Wait(r, task)      takes a unit, or blocks the caller until a Signal hands it one: a switch
//                     point. Answers `task`.
//  Signal(r, task)    hands a unit to the longest-waiting task, which makes the caller yield
//                     (a switch point), or adds it to the count. Answers `task`.
//  Kill(r)            answers the dead receiver.

void Sema4_Install();
