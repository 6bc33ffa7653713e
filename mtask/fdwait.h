// Tasks that wait for I/O: WaitFd, a switch point that lasts until a descriptor has events.
#pragma once
// Exported from libpoly.so: the library builds with hidden visibility.
#pragma GCC visibility push(default)

#include <cstdint>

#include "../core/poly.h"
#include "../platform/fdwait.h"  // fdIn, fdOut and the events that come unasked

// The running task (self, its own Thread) waits until descriptor `fd` has
// one of `events` (fdIn: readable, fdOut: writable, or both), or an event
// that comes unasked (fdErr, fdHup, fdNval), or ms milliseconds have passed;
// the other tasks run meanwhile. Answers the events that came, or 0 when
// the time ran out. A descriptor that has events already answers at once,
// with no switch; so does an invalid or closed one (fdNval, -1 included).
// ms 0 looks once without waiting; a negative ms waits as long as it takes.
// Tasks may wait for one descriptor together: its events wake them all.
//
// While other tasks are ready the waited descriptors are looked at once a
// round, at the switch that follows taskSlotCount switches since the last
// look; when no task is ready the process blocks in the OS until a
// descriptor has events, the earliest deadline or a stop request.
//
// Given a live Thread that is not the running task's it ends the process
// with "WaitFd: not the running task's Thread"; any other handle that is no
// slot's Thread ends it with the text an operation on it gives.
std::int16_t WaitFd(object self, int fd, std::int16_t events, pFit<std::int32_t> ms);

// Whether the Thread is blocked in WaitFd (its blocked bit is set, and it
// stands in no list).
bool WaitingFd(object thread);

#pragma GCC visibility pop
