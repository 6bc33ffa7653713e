// Tasks that keep time: a tick every 100 ms for a second, a line every 250 ms, and a task whose
// wait on a semaphore runs out before the ticking task signals it.
#include <poly.h>

#include <cstdint>
#include <cstdlib>

namespace {

object out = nullptr;   // standard output
object bell = nullptr;  // the ticking task signals it at its fifth tick

std::int64_t start = 0;  // TimeMs() at the hand-over: every period counts from here

constexpr int tickMs = 100;
constexpr int ticks = 10;
constexpr int lineMs = 250;
constexpr int lines = 4;
constexpr int patienceMs = 350;  // runs out between the third and the fourth tick
constexpr int signalTick = 5;

void ticker();
void liner();
void waiter();

// SleepUntil counts from one start, so the periods do not drift however long
// each line takes to print; at 500 and 1000 ms the liner, which set its
// deadline first, goes first.
void ticker() {
  object self = GetTask(ticker);
  for (int i = 1; i <= ticks; ++i) {
    SleepUntil(self, start + std::int64_t{i} * tickMs);
    poly::Print(out, "%4d ms  tick %d\n", i * tickMs, i);
    // Wakes the waiter, which runs before the ticker goes on.
    if (i == signalTick) poly::Signal(bell, self);
  }
  poly::Puts(out, "done\n");
  std::exit(0);  // nothing returns to main once the tasks run
}

void liner() {
  object self = GetTask(liner);
  for (int i = 1; i <= lines; ++i) {
    SleepUntil(self, start + std::int64_t{i} * lineMs);
    poly::Print(out, "%4d ms  line %d\n", i * lineMs, i);
  }
}

void waiter() {
  object self = GetTask(waiter);
  if (!TimedWait(bell, self, patienceMs))
    poly::Print(out, "         waiter: no signal within %d ms, waiting on\n", patienceMs);
  // A second wait, with time to spare: the fifth tick's Signal hands it the unit.
  if (TimedWait(bell, self, 10 * patienceMs)) poly::Puts(out, "         waiter: signalled\n");
}

}  // namespace

int main() {
  polyInit();
  out = poly::New(StdStrm, stdout);
  makePerm(out);
  bell = poly::New(Sema4, 0);

  MTaskIni();
  InstTask(ticker, 1);
  InstTask(liner, 1);
  InstTask(waiter, 1);
  poly::Puts(out, "ticks every 100 ms, a line every 250 ms, a wait of at most 350 ms\n");
  start = TimeMs();
  // Between the lines no task is ready: the kernel waits in the OS, the processor idle.
  Schedule(nullptr);
}
