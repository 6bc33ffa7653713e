// The task list: reading each slot's Thread, the switch counts and the stacks' high-water marks.
#include "mtask/tasklist.h"

#include <cstdio>
#include <string>

#include "mtask/mtask.h"
#include "platform/stackmark.h"

namespace {

// Running and blocked are flags of their own; a task in use otherwise waits
// in its ready queue.
TaskState stateOf(object thread) {
  if (!pVal(poly::InUse(thread))) return TaskState::free;
  if (pVal(poly::IsCur(thread))) return TaskState::running;
  if (pVal(poly::IsBlk(thread))) return TaskState::blocked;
  return TaskState::ready;
}

}  // namespace

bool TaskInfoOf(std::int16_t slot, TaskInfo* info) {
  object thread = SlotTask(slot);  // null out of range
  if (!thread || !info) return false;
  info->slot = slot;
  info->state = stateOf(thread);
  info->priority = static_cast<std::int16_t>(pVal(poly::GetP(thread)));
  info->switches = SlotSwitchIns(slot);
  info->stackUsed = taskStackHighWater(slot);
  return true;
}

const char* TaskStateName(TaskState state) {
  switch (state) {
    case TaskState::free:
      return "free";
    case TaskState::ready:
      return "ready";
    case TaskState::blocked:
      return "blocked";
    case TaskState::running:
      return "running";
  }
  return "?";
}

void TaskListPut(object stream) {
  poly::Puts(stream, "slot  state    priority  switched in  stack used\n");
  TaskInfo info{};
  for (std::int16_t slot = 1; TaskInfoOf(slot, &info); ++slot) {
    char text[96];
    bool inUse = info.state != TaskState::free;
    std::snprintf(text, sizeof text, "%4d  %-8s %8s  %11llu  %10zu\n", info.slot,
                  TaskStateName(info.state), inUse ? std::to_string(info.priority).c_str() : "-",
                  static_cast<unsigned long long>(info.switches), info.stackUsed);
    poly::Puts(stream, text);
  }
}
