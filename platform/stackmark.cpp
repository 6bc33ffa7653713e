// Stack high-water marks: filling a slot's stack with a pattern and finding the deepest change.
#include "platform/stackmark.h"

#include <cstdint>

#include "platform/debugparts.h"
#include "platform/taskstack.h"

// Memcheck sees bytes below a stack pointer as gone; the walks read and write
// them on purpose, so its reports are off for their length. Outside valgrind
// the requests cost nothing.
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define POLY_QUIET_BEGIN() VALGRIND_DISABLE_ERROR_REPORTING
#define POLY_QUIET_END() VALGRIND_ENABLE_ERROR_REPORTING
#else
#define POLY_QUIET_BEGIN() ((void)0)
#define POLY_QUIET_END() ((void)0)
#endif

namespace {

// A byte a task's frames rarely leave behind: zero is too common for this.
constexpr unsigned char pattern = 0xA5;
constexpr std::uint64_t patternWord = 0xA5A5A5A5A5A5A5A5u;

bool marked[taskSlotsMax] = {};

unsigned char* lowOf(int slot) {
  return static_cast<unsigned char*>(taskStackTop(slot)) - taskStackBytes();
}

}  // namespace

const stackMarkDebugPart stackMarkDebug = {marked, pattern};

// Both walks run over frames AddressSanitizer may still mark as its own
// redzones (an abandoned run's, or another task's below its stack pointer):
// they read and write plain bytes, unchecked.
__attribute__((no_sanitize("address"))) void taskStackMark(int slot) {
  if (!taskStackTop(slot)) return;
  auto* w = reinterpret_cast<volatile std::uint64_t*>(lowOf(slot));
  POLY_QUIET_BEGIN();
  std::size_t words = taskStackBytes() / sizeof *w;
  for (std::size_t i = 0; i < words; ++i) w[i] = patternWord;
  POLY_QUIET_END();
  marked[slot] = true;
}

__attribute__((no_sanitize("address"))) std::size_t taskStackHighWater(int slot) {
  if (!taskStackTop(slot) || !marked[slot]) return 0;
  const volatile unsigned char* low = lowOf(slot);
  std::size_t size = taskStackBytes();
  std::size_t i = 0;
  POLY_QUIET_BEGIN();
  while (i < size && low[i] == pattern) ++i;
  POLY_QUIET_END();
  return size - i;
}
