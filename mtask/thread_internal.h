// The record of Thread: its variables and its link part at fixed places, for the kernel's paths.
#pragma once

#include <cstdint>

#include "classes/dllink.h"
#include "core/poly.h"
#include "mtask/thread.h"
#include "platform/context.h"

// A Thread's instance variables.
struct ThreadVars {
  std::int16_t stkIndx;   // the slot: index into the scheduler's tables
  std::uint8_t flags;     // threadUsed | threadBlocked | threadCurrent
  std::uint8_t priority;  // 0 most urgent .. 3; SetP keeps any low 8 bits
  ctxType state;          // the slot's start point, or where the task left off
};

// Thread has one parent (DLLink, its link in a ready queue or a waiting
// list), so its link and its variables lie at fixed places.
using ThreadParents = pParentList<DLLink>;
inline ThreadVars* threadVars(object t) { return pInstVarsAt<ThreadVars, ThreadParents::count>(t); }
inline object threadLink(object t) { return pParts(t)[0]; }

// The record of a live Thread, or null for every other handle (a bad one,
// null, an heir of Thread): the kernel takes its direct paths on the first
// only, and hands the others to the operations, so that they meet the same
// checks and end with the same texts.
inline ThreadVars* liveThreadVars(object t) {
  if (!pIsInstance(t) || pInstRec(t)->cls != Thread.h) return nullptr;
  return threadVars(t);
}
