// Thread: the kernel's record of one task slot.
#pragma once
// Exported from libpoly.so: the library builds with hidden visibility.
#pragma GCC visibility push(default)

#include "../core/poly.h"

// The class handle; New(Thread, std::int16_t stkIndx) makes an instance.
extern pClass<std::int16_t> Thread;

// What a Thread answers:
//  Acc(r)          its saved context.
//  GetEl(r)        its slot number, widened with its sign.
//  Used(r)         sets the used bit (the slot holds a task); answers the receiver.
//  SetP(r, p)      the priority, 0 the most urgent to 3; the low 8 bits are kept, and a
//                  priority past 3 is queued as 3. Answers the receiver.
//  GetP(r)         its priority as a number.
//  Pause(r)        the calling task, whose own Thread is the receiver, yields to the first
//                  ready task of the most urgent queue: a switch point. Answers null once the
//                  caller runs again.
//  Ready(r)        flips the current bit; the scheduler's own. Answers the receiver.
//  Block(r)        flips the blocked bit; the semaphores' own. Answers the receiver.
//  InUse(r), IsBlk(r), IsCur(r)   the bit below when set, else 0.
//  Kill(r)         a Thread is never released: on the running task's own it ends that task
//                  and does not return; on any other it does nothing and answers null. (The
//                  Thread part of an heir goes when the heir is released, Kill with -1.)

// The bits of a Thread's flags; InUse, IsBlk and IsCur answer the bit itself.
inline constexpr int threadUsed = 1;     // the slot holds a task
inline constexpr int threadBlocked = 2;  // the task waits in a semaphore's list, or sleeps
inline constexpr int threadCurrent = 4;  // the task is the running one

void Thread_Install();

#pragma GCC visibility pop
