// How many task slots the kernel sets up and how large their stacks are: asked before MTaskIni.
#include <cstdio>
#include <cstdlib>

#include "core/error.h"
#include "core/trace.h"
#include "mtask/kernel_internal.h"
#include "mtask/slots.h"
#include "platform/taskstack.h"

static_assert(taskSlotsMost <= taskSlotsMax, "the platform maps at most taskSlotsMax stacks");
static_assert(taskSlotsMost <= traceSlotTracks, "the trace names at most traceSlotTracks slots");
static_assert(static_cast<std::size_t>(taskStackLeast) >= taskStackMin &&
                  static_cast<std::size_t>(taskStackMost) <= taskStackMax,
              "the platform maps stacks of taskStackMin to taskStackMax bytes");

int taskSlotsIn = 0;

namespace {

int slotsWanted = taskSlotCount;
std::size_t stackWanted = taskStackSize;

// A request the kernel cannot meet: nothing is set up yet, so the program
// ends here rather than run with slots or stacks other than it asked for.
[[noreturn]] void refuse(const char* text) {
  std::fputs(text, stderr);
  std::fflush(stderr);
  std::abort();
}

}  // namespace

void MTaskSlots(long n) {
  if (taskSys[0]) refuse("MTaskSlots: called after MTaskIni; the slots are already set up\n");
  if (n < taskSlotsLeast || n > taskSlotsMost) {
    std::fprintf(stderr, "MTaskSlots: %ld slots asked; from %d to %d can be had\n", n,
                 taskSlotsLeast, taskSlotsMost);
    refuse("");
  }
  slotsWanted = static_cast<int>(n);
}

void MTaskStack(long long bytes) {
  if (taskSys[0]) refuse("MTaskStack: called after MTaskIni; the stacks are already mapped\n");
  if (bytes < taskStackLeast || bytes > taskStackMost) {
    std::fprintf(stderr, "MTaskStack: %lld bytes asked; from %lld to %lld can be had\n", bytes,
                 taskStackLeast, taskStackMost);
    refuse("");
  }
  stackWanted = static_cast<std::size_t>(bytes);
}

int slotsAsked() { return slotsWanted; }

std::size_t stackAsked() { return stackWanted; }

void* kernelSlotTable(std::size_t bytesEach) {
  void* p = std::calloc(static_cast<std::size_t>(slotsWanted), bytesEach);
  if (!p) ExitMem();
  return p;
}
