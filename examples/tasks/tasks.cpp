// A producer task and a consumer task at two priorities: a Pipe carries each number, a Sema4 counts
// them.
#include <poly.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

object out = nullptr;      // standard output
object channel = nullptr;  // one message at a time; its own lock says the buffer is free
object items = nullptr;    // messages written and not yet read

constexpr int lastItem = 5;

// The channel's buffer is 16 bytes: a number and its line end fit easily.
constexpr std::uint16_t pipeSize = 16;

void producer();
void consumer();

void producer() {
  object self = GetTask(producer);
  for (int i = 1; i <= lastItem + 1; ++i) {
    int value = i <= lastItem ? i * i : 0;  // 0 says there is no more
    // Take the buffer: blocks while the consumer has not read the last one.
    poly::Wait(channel, self);
    object wr = poly::GetWr(channel);
    poly::SetPos(wr, 0);
    poly::Print(wr, "%d\n", value);
    if (value) poly::Print(out, "producer (priority 1) wrote %d\n", value);
    // Hand the message over; wakes the consumer if it waits, and then yields to it.
    poly::Signal(items, self);
  }
  // Returning ends the task, as Kill on its own Thread would.
}

void consumer() {
  object self = GetTask(consumer);
  for (;;) {
    poly::Wait(items, self);  // blocks until a message is there
    object rd = poly::GetRd(channel);
    char text[pipeSize];
    poly::SetPos(rd, 0);
    int value = poly::Gets(rd, text, pipeSize) ? std::atoi(text) : -1;
    if (value > 0) poly::Print(out, "consumer (priority 2) read %d\n", value);
    // The buffer is free again; wakes the producer if it waits, and then yields to it.
    poly::Signal(channel, self);
    if (value <= 0) break;
  }
  poly::Puts(out, "consumer: no more, done\n");
  // Nothing returns to main once the tasks run; the program ends here.
  std::exit(0);
}

}  // namespace

int main() {
  polyInit();
  out = poly::New(StdStrm, stdout);
  makePerm(out);
  // A Sema4 and a Pipe have a Kill of their own: they live until killed, like the tasks.
  channel = poly::New(Pipe, pipeSize);
  items = poly::New(Sema4, 0);

  MTaskIni();
  InstTask(producer, 1);  // the more urgent
  InstTask(consumer, 2);
  Schedule(nullptr);  // hands the processor over for good
}
