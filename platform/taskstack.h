// The task slots' stacks: one guarded region per slot, mapped once for the whole run.
#pragma once

#include <cstddef>

// Usable bytes of each slot's stack unless the kernel asks for another size
// (taskStacksIni's second argument). Below each stack lies a no-access guard
// region; a task that runs into it ends the process with a text naming its
// slot. Frames larger than a page are probed on their way down (the project
// and its users build with -fstack-clash-protection), so that even a frame
// larger than a whole stack meets its own guard first.
inline constexpr std::size_t taskStackSize = std::size_t{64} << 10;

// The most stacks taskStacksIni maps.
inline constexpr int taskSlotsMax = 4096;

// The smallest and the largest stack size taskStacksIni takes.
inline constexpr std::size_t taskStackMin = std::size_t{16} << 10;
inline constexpr std::size_t taskStackMax = std::size_t{256} << 20;

// Maps `slots` stacks of `bytes` each, rounded up to whole pages, one per
// task slot of the kernel (once; later calls only answer, whatever they
// name), and installs the overflow handler on an alternate signal stack.
// False when the mapping failed, `slots` is not 1 to taskSlotsMax or
// `bytes` not taskStackMin to taskStackMax.
bool taskStacksIni(int slots, std::size_t bytes = taskStackSize);

// Usable bytes of each mapped stack: taskStackSize before taskStacksIni.
std::size_t taskStackBytes();

// The top (highest address, page aligned) of a slot's stack; stacks grow
// down from it. Null before taskStacksIni or for a slot out of range.
void* taskStackTop(int slot);

// The text the overflow handler writes to standard error before it aborts.
inline constexpr char taskOverflowText[] = "Task stack overflow in slot ";
