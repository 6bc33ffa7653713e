// Waiting for descriptors: poll's events under names of our own, a look without waiting, and the
// idle's wait that descriptors end too.
#pragma once
// Exported from libpoly.so: the library builds with hidden visibility.
#pragma GCC visibility push(default)

#include <cstdint>

// The events of a descriptor, equal to the OS's own (fdwait.cpp checks it):
// asked for, fdIn (readable) and fdOut (writable); answered, those and the
// three that always come unasked: fdErr (an error), fdHup (the other end is
// gone) and fdNval (no such open descriptor).
inline constexpr std::int16_t fdIn = 0x001;
inline constexpr std::int16_t fdOut = 0x004;
inline constexpr std::int16_t fdErr = 0x008;
inline constexpr std::int16_t fdHup = 0x010;
inline constexpr std::int16_t fdNval = 0x020;

// One descriptor to look at: what is asked (`events`) and what came
// (`revents`, written by the calls below). Laid out as the OS's own record,
// so that a table of them is handed over as it is.
struct FdWait {
  int fd;
  std::int16_t events;
  std::int16_t revents;
};

// Looks at the n descriptors once, without waiting; answers how many have
// events (0 on failure, with every revents 0).
int fdLookNow(FdWait* fds, int n);

// Blocks the process, without using the processor, until one of the n
// descriptors has events, `deadline` (clockNs) has passed, or a stop request
// is pending, as stopIdleUntil does (the stop signals are let in only during
// the wait, so one that comes is never missed). The revents are written;
// the caller looks at stopRequested afterwards.
void fdIdleUntil(FdWait* fds, int n, std::uint64_t deadline);

#pragma GCC visibility pop
