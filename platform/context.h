// Execution contexts for the task slots: made on a slot's own stack, switched without allocation.
#pragma once

#include <cstddef>

// The resume value reaches a fresh context's entry routine, which must never
// return: nothing lies above it on its stack.
using ctxEntry = void (*)(int value);

// One saved point of execution. While its owner runs, `point` is stale; it
// becomes valid again when the owner switches away.
struct ctxType {
  void* point = nullptr;     // where the context goes on when resumed
  ctxEntry entry = nullptr;  // for a fresh context: what it starts with
  // The bounds of the stack it runs on, which AddressSanitizer must be told
  // at each switch; learnt on leaving for a context not made by ctxMake.
  const void* stackLow = nullptr;
  std::size_t stackSize = 0;
};

// Makes a fresh context at the top of the slot's stack (taskStacksIni first):
// when it is first resumed, entry runs with the resume value. Whatever the
// slot's stack held before is abandoned.
void ctxMake(ctxType* ctx, int slot, ctxEntry entry);

// Saves the running context into `save` and resumes `resume` with `value`.
// Answers the value with which `save` is itself resumed later. When `save`
// and `resume` are the same record, the caller simply goes on: it answers
// `value` at once.
int ctxSwitch(ctxType* save, const ctxType* resume, int value);

// ctxSwitch for a caller that only returns once resumed: answers null. Its
// call can then end the caller's frame (a tail call), which spares the
// return after every switch one mispredicted step.
void* ctxSwitchLast(ctxType* save, const ctxType* resume, int value);

// Resumes `resume` with `value` and keeps nothing of the running context.
[[noreturn]] void ctxJump(const ctxType* resume, int value);
