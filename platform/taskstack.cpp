// The task slots' stacks: one mapping with a guard region below each stack, and the overflow
// handler.
#include "platform/taskstack.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "platform/debugparts.h"

// Under valgrind each stack is registered, so that memcheck knows a switch
// onto it for a stack switch; outside valgrind the request costs nothing.
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define POLY_STACK_REGISTER(low, high) VALGRIND_STACK_REGISTER(low, high)
#else
#define POLY_STACK_REGISTER(low, high) 0
#endif

namespace {

// Layout, lowest address first: guard 0, stack 0, guard 1, stack 1, ...
// A stack overflowing downwards meets its own slot's guard first.
//
// The guard is wider than a page. The project is built with stack clash
// protection, so a frame larger than a page is probed page by page on its
// way down and its first probe below the stack lands in the guard, however
// large the frame. The width also catches a frame of code built without the
// probes, up to the guard's size, before it reaches another slot's stack.
constexpr std::size_t guardRegion = std::size_t{64} << 10;
char* base = nullptr;
int slotCount = 0;
std::size_t guardSize = 0;
std::size_t slotSpan = 0;
std::size_t stackBytes = taskStackSize;

// The overflow handler runs here, since the faulting stack has no room left.
constexpr std::size_t altStackSize = std::size_t{64} << 10;
alignas(16) char altStack[altStackSize];

struct sigaction previous;

// The slot whose guard page holds addr, or -1.
int guardSlot(const void* addr) {
  auto a = reinterpret_cast<std::uintptr_t>(addr);
  auto b = reinterpret_cast<std::uintptr_t>(base);
  if (!base || a < b || a >= b + slotSpan * slotCount) return -1;
  std::size_t offset = a - b;
  if (offset % slotSpan >= guardSize) return -1;
  return static_cast<int>(offset / slotSpan);
}

// Only async-signal-safe calls here: write and abort.
void reportOverflow(int slot) {
  char text[sizeof taskOverflowText + 12];
  std::size_t n = 0;
  for (const char* s = taskOverflowText; *s; ++s) text[n++] = *s;
  char digits[12];
  int d = 0;
  do digits[d++] = static_cast<char>('0' + slot % 10);
  while ((slot /= 10) > 0);
  while (d > 0) text[n++] = digits[--d];
  ssize_t written = write(STDERR_FILENO, text, n);
  (void)written;
  abort();
}

// A fault elsewhere is none of ours: the earlier handler gets it when the
// faulting instruction runs again, or, for a signal sent rather than caused,
// when it is sent once more (it stays blocked until this handler returns).
void onFault(int, siginfo_t* info, void*) {
  if (info->si_code > 0) {
    int slot = guardSlot(info->si_addr);
    if (slot >= 0) reportOverflow(slot);
  }
  sigaction(SIGSEGV, &previous, nullptr);
  if (info->si_code <= 0) raise(SIGSEGV);
}

bool installHandler() {
  stack_t ss{};
  ss.ss_sp = altStack;
  ss.ss_size = altStackSize;
  if (sigaltstack(&ss, nullptr) != 0) return false;
  struct sigaction sa {};
  sa.sa_sigaction = onFault;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  return sigaction(SIGSEGV, &sa, &previous) == 0;
}

bool mapStacks(int slots, std::size_t bytes) {
  auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  guardSize = (guardRegion + page - 1) / page * page;
  std::size_t stack = (bytes + page - 1) / page * page;
  slotSpan = guardSize + stack;
  std::size_t total = slotSpan * static_cast<std::size_t>(slots);
  void* p = mmap(nullptr, total, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return false;
  auto* all = static_cast<char*>(p);
  for (int k = 0; k < slots; ++k) {
    char* low = all + k * slotSpan + guardSize;
    if (mprotect(low, stack, PROT_READ | PROT_WRITE) != 0) {
      munmap(p, total);
      return false;
    }
    [[maybe_unused]] unsigned id = POLY_STACK_REGISTER(low, low + stack);
  }
  base = all;
  stackBytes = stack;
  slotCount = slots;
  return true;
}

}  // namespace

const stackDebugPart stackDebug = {&base, &slotSpan, &stackBytes, &slotCount};

bool taskStacksIni(int slots, std::size_t bytes) {
  // Installed once only: a second install would keep this handler as its
  // own predecessor and hand foreign faults back to itself.
  static bool handlerIn = false;
  if (!handlerIn) handlerIn = installHandler();
  if (!base && slots > 0 && slots <= taskSlotsMax && bytes >= taskStackMin && bytes <= taskStackMax)
    mapStacks(slots, bytes);
  return handlerIn && base;
}

void* taskStackTop(int slot) {
  if (!base || slot < 0 || slot >= slotCount) return nullptr;
  return base + (slot + 1) * slotSpan;
}

std::size_t taskStackBytes() { return stackBytes; }
