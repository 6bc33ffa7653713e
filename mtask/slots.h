// Task slots: how many there are, and the one check that a number names one.
#pragma once

// Task slots, each with a stack of its own; slot 0 is main's and never given
// to a task.
inline constexpr int taskSlotCount = 8;

// Whether `slot` is one of the slots, 0 to the last: the range check of a
// slot number before it indexes a table of slots.
constexpr bool isTaskSlot(long slot) { return slot >= 0 && slot < taskSlotCount; }
