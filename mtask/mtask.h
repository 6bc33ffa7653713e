// Task scheduler: slots, ready queues per priority, installing tasks and switching between them.
#pragma once
// Exported from libpoly.so: the library builds with hidden visibility.
#pragma GCC visibility push(default)

#include <cstdint>

#include "../core/poly.h"
#include "sleep.h"  // the time routines, Sleep and its kin, belong to this face too
#include "slots.h"

// A task routine: no arguments, no result. One that returns ends its task as
// Kill on its own Thread would, except that the last task's return ends the
// program: standard output is written out and the status is 0.
using TRtnType = void (*)();

// A task routine that is handed one object when it starts (InstTaskArg), so
// that one routine serves a pool of like tasks; it ends as a TRtnType does.
using TArgRtnType = void (*)(object arg);

// Priorities 0 (most urgent) to 3; one ready queue each.
inline constexpr int taskPriorities = 4;

// Entry p: the DLList of the ready Threads of priority p, first in, first
// out. A non-null entry 0 marks the scheduler as set up.
extern object taskSys[taskPriorities];

// Sets the scheduler up: the ready queues and the slots' Threads with their
// start points (eight, or as many as MTaskSlots asked for, with stacks of
// MTaskStack's size). Answers 1, or 0 (changing nothing) when already set up.
std::int16_t MTaskIni();

// Installs tm in the first free slot of 1 to the last (7 by default), searching circularly from
// where the last search ended, and queues it ready with the priority clamped
// to 0..3. Answers 1, or 0 when every slot is in use, tm is null, or MTaskIni has not run.
std::int16_t InstTask(TRtnType tm, pFit<std::int16_t> priority);

// InstTask for a routine that takes an object: when its task starts, tm
// runs with `arg`, handed over as it is (an instance that the collector may
// reclaim must be kept alive by the caller, with makePerm say). Answers 1,
// or 0 when every slot is in use or tm is null.
std::int16_t InstTaskArg(TArgRtnType tm, object arg, pFit<std::int16_t> priority);

// The Thread of the lowest task slot whose routine is tm, or null.
// Routines installed with InstTaskArg are not found here: their tasks ask
// CurTask.
object GetTask(TRtnType tm);

// The running task's Thread: the slot Thread whose current bit is set.
// Null before the hand-over (main runs then) and before MTaskIni.
object CurTask();

// The Thread of a slot (0 to the last), or null before MTaskIni or out of range.
object SlotTask(std::int16_t slot);

// Times the task of a slot was switched in since it was installed; 0 out of
// range, and always 0 in a build without the hooks (POLY_HOOKS 0).
std::uint64_t SlotSwitchIns(std::int16_t slot);

// Runs the first Thread of the most urgent non-empty ready queue; only then
// is curTask queued again, at the end of its own queue unless it is blocked.
// Answers null to curTask when it runs again. With curTask null nothing of
// the caller is kept and the call does not return (the hand-over from main,
// and a task ending itself).
//
// Every switch point is given the running task's own Thread: given another
// live Thread it ends the process with "<call>: not the running task's
// Thread" and a line end on standard error, and aborts (status 134), before
// anything is changed. Schedule and Pause say "Pause"; Sleep, SleepUntil,
// Wait, Signal and TimedWait (on a Sema4 or a Pipe) their own name.
object Schedule(object curTask);

#pragma GCC visibility pop
