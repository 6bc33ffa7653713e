// Task slots: how many there are, and the one check that a number names one.
#pragma once
// Exported from libpoly.so: the library builds with hidden visibility.
#pragma GCC visibility push(default)

#include <cstddef>

// Slots of a kernel set up without MTaskSlots: slot 0, main's, which is never
// given to a task, and seven task slots. Each slot has a stack of its own.
inline constexpr int taskSlotCount = 8;

// The fewest and the most slots MTaskSlots takes (main's included).
inline constexpr int taskSlotsLeast = 2;
inline constexpr int taskSlotsMost = 4096;

// Slots of the kernel set up: 0 before MTaskIni, then taskSlotCount or the
// count MTaskSlots asked for.
extern int taskSlotsIn;

// Whether `slot` is one of the slots, 0 to the last: the range check of a
// slot number before it indexes a table of slots.
inline bool isTaskSlot(long slot) { return slot >= 0 && slot < taskSlotsIn; }

// Asks for `n` slots in all, main's included (n - 1 tasks at most), and for
// stacks of `bytes` each (rounded up to whole pages). Both are read by
// MTaskIni and must come before it. A count outside taskSlotsLeast to
// taskSlotsMost, a size outside taskStackLeast to taskStackMost, or either
// call after MTaskIni ends the process with a text on standard error.
void MTaskSlots(long n);
void MTaskStack(long long bytes);

// The smallest and the largest stack MTaskStack takes; the default is 64 KiB.
inline constexpr long long taskStackLeast = 16LL << 10;
inline constexpr long long taskStackMost = 256LL << 20;

#pragma GCC visibility pop
