// The task list: per slot its state, priority, switches and stack high-water mark, as records and
// text.
#pragma once
// Exported from libpoly.so: the library builds with hidden visibility.
#pragma GCC visibility push(default)

#include <cstddef>
#include <cstdint>

#include "../core/poly.h"
#include "../core/trace.h"  // the switch trace, read beside the task list

enum class TaskState : std::uint8_t { free, ready, blocked, running };

// One slot of the kernel, as TaskInfoOf finds it.
struct TaskInfo {
  std::int16_t slot;
  TaskState state;
  std::int16_t priority;   // 0 most urgent .. 3; kept by a free slot from its last task
  std::uint64_t switches;  // times its task was switched in since it was installed
  std::size_t stackUsed;   // bytes of its stack ever used by its task (high-water mark)
};

// The record of `slot` (0 to the last slot) into `info`. False, changing
// nothing, for a slot out of range, before MTaskIni, or for a null `info`.
bool TaskInfoOf(std::int16_t slot, TaskInfo* info);

// The name of a state as the table shows it: "free", "ready", "blocked", "running".
const char* TaskStateName(TaskState state);

// Writes the table of slots 1 to the last with Puts on `stream`: a header
// line, then one line per slot.
void TaskListPut(object stream);

#pragma GCC visibility pop
