// The scheduler's side of WaitFd: the looks at the waited descriptors, with and without waiting.
#pragma once

#include <cstdint>

// Tasks in WaitFd whose record is still held (blocked, or woken and not yet
// run). Each blocked one also has a deadline (the clock's last for a wait
// without end), so the scheduler's deadline path sees them.
extern int fdWaitCount;

// The idle with descriptors waited: blocks until one has events, `deadline`
// passes or a stop request is pending; the tasks whose descriptors have
// events become ready in slot order, their deadlines gone.
void fdIdle(std::uint64_t deadline);

// A switch while tasks wait for descriptors: once a round, a look without
// waiting that makes those with events ready.
void fdLookRound();

// Null while every record of a wait holds, else what broke first: a record
// waits for a blocked, used slot Thread of its own slot, which has a
// deadline, and fdWaitCount counts the records.
const char* fdWaitsBroken();
