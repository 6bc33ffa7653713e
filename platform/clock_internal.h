// The clock's deadlines as the OS's waits take them (platform/*.cpp only).
#pragma once

#include <cstdint>
#include <ctime>

#include "platform/clock.h"

// What is left until `deadline` (clockNs time), as a timespec; zero once it passed.
inline timespec clockLeftUntil(std::uint64_t deadline) {
  constexpr std::uint64_t perSecond = 1'000'000'000;
  std::uint64_t now = clockNs();
  std::uint64_t left = deadline > now ? deadline - now : 0;
  return {static_cast<time_t>(left / perSecond), static_cast<long>(left % perSecond)};
}
