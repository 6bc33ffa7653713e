// A monotonic clock for time stamps: nanoseconds since an arbitrary start.
#pragma once

#include <cstdint>

// Never goes back; unaffected by changes of the wall clock.
std::uint64_t clockNs();
