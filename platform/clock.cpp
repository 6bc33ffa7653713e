// The monotonic clock over the OS's CLOCK_MONOTONIC.
#include "platform/clock.h"

#include <time.h>

std::uint64_t clockNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::uint64_t>(t.tv_sec) * 1000000000u + static_cast<std::uint64_t>(t.tv_nsec);
}
