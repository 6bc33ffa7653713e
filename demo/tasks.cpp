// The demonstration tasks: two workers pass a counter through two pipes, a third only yields.
#include "demo/tasks.h"

#include "classes/lintobj.h"
#include "classes/numbers.h"
#include "classes/string.h"
#include "mtask/pipeobj.h"
#include "platform/heap.h"

namespace demo {

object STDOUT = nullptr;
object t = nullptr;
object pipe1 = nullptr;
object pipe2 = nullptr;
object task1hnd = nullptr;
object task2hnd = nullptr;
object safeHnd = nullptr;
void* s = nullptr;

namespace {

// The memory step of taskone: a block taken every 180 passes, given back
// 90 passes later, so the free figure visibly moves.
constexpr std::int32_t blockPeriod = 180;
constexpr std::int32_t blockHold = 90;
constexpr std::size_t blockSize = 30000;
constexpr std::int32_t reminderPeriod = 1000;

// The pipes carry up to 14 digits; Gets stops one short of its 15-byte max.
constexpr std::int16_t readMax = 15;

std::int32_t readNumber(object pipe, object rdHnd, object self) {
  char buffer[16];
  poly::Wait(pipe, self);
  poly::SetPos(rdHnd, 0);
  object got = poly::Gets(rdHnd, buffer, readMax);
  std::int32_t z = got == pObj(buffer) ? static_cast<std::int32_t>(decimalValue(buffer)) : 0;
  poly::Signal(pipe, self);
  return z;
}

// Steps 1 to 3 of writing: the lock stays taken until the caller signals.
void writeNumber(object pipe, object wrHnd, object self, std::int32_t value) {
  poly::Wait(pipe, self);
  poly::SetPos(wrHnd, 0);
  poly::Puts(wrHnd, pPtr<const char>(poly::ToStd(poly::New(LInt, value))));
}

void takeOrReleaseBlock(std::int32_t z) {
  if (z % blockPeriod == 0) {
    while (!(s = heapAlloc(blockSize))) {
      pErrNum = pErrOUTOFMEM;
      poly::Err(t);
    }
  }
  // z > 100 first: z - blockHold then cannot overflow.
  if (z > 100 && (z - blockHold) % blockPeriod == 0) heapFree(s);
}

void printPass(std::int32_t z, bool withMemoryStep) {
  object v = poly::New(String, "!!!");
  poly::Put(poly::New(String, "\nPass number: "), STDOUT);
  poly::Put(poly::New(LInt, z), STDOUT);
  object x = poly::New(String, "      mem left: ");
  auto paragraphs = static_cast<std::uint32_t>(heapAvail()) >> 4;
  object y = poly::New(LInt, static_cast<std::int32_t>(paragraphs));
  x = poly::Add(x, pPtr<const char>(poly::ToAlt(y)));
  poly::Put(poly::Add(x, " Paragraphs.    "), STDOUT);
  if (withMemoryStep) takeOrReleaseBlock(z);
  poly::Put(v, STDOUT);
  if (withMemoryStep && z % reminderPeriod == 0) poly::Put(t, STDOUT);
}

}  // namespace

void safety() {
  for (;;) poly::Pause(safeHnd);
}

void taskone() {
  pipe1 = poly::New(Pipe, 16);
  pipe2 = poly::New(Pipe, 16);
  object wrHnd = poly::GetWr(pipe1);
  object rdHnd = poly::GetRd(pipe2);
  writeNumber(pipe1, wrHnd, task1hnd, 1);
  for (;;) {
    poly::Signal(pipe1, task1hnd);
    std::int32_t z;
    do {
      poly::Pause(task1hnd);
      z = readNumber(pipe2, rdHnd, task1hnd);
    } while (z == 0 || z % 2 != 0);
    printPass(z, true);
    writeNumber(pipe1, wrHnd, task1hnd, nextNumber(z));
  }
}

void tasktwo() {
  if (!pipe1) poly::Pause(task2hnd);
  object rdHnd = poly::GetRd(pipe1);
  object wrHnd = poly::GetWr(pipe2);
  for (;;) {
    poly::Pause(task2hnd);
    std::int32_t z = readNumber(pipe1, rdHnd, task2hnd);
    if (z % 2 == 0) continue;
    printPass(z, false);
    writeNumber(pipe2, wrHnd, task2hnd, nextNumber(z));
    poly::Signal(pipe2, task2hnd);
  }
}

}  // namespace demo
