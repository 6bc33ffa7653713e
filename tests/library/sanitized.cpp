// A program of a user's own, built with -fsanitize=address against a library built without it:
// two tasks over a Pipe and a Sema4, one of which throws and catches an exception on its own
// stack (a throw is a call that does not return, which the sanitizer follows on the stack it
// takes for the running one), and the program ends with the return of the last task.
#include <poly.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {
object pipe, filled;
int total = 0;

void producer() {
  object self = CurTask();
  for (int i = 1; i <= 5; ++i) {
    poly::Wait(pipe, self);
    object wr = poly::GetWr(pipe);
    poly::SetPos(wr, 0);
    poly::Print(wr, "%d\n", i * 100);
    poly::Signal(filled, self);
  }
  std::printf("producer done\n");
}

void consumer() {
  object self = CurTask();
  for (int i = 1; i <= 5; ++i) {
    poly::Wait(filled, self);
    object rd = poly::GetRd(pipe);
    poly::SetPos(rd, 0);
    char text[16];
    poly::Gets(rd, text, sizeof text);
    poly::Signal(pipe, self);
    try {
      if (std::atoi(text) == 300) throw std::runtime_error("three hundred");
    } catch (const std::exception& e) {
      std::printf("caught %s\n", e.what());
    }
    total += std::atoi(text);
  }
  std::printf("total %d\n", total);
}
}  // namespace

int main() {
  polyInit();
  pipe = poly::New(Pipe, 16);
  filled = poly::New(Sema4, 0);
  MTaskIni();
  InstTask(producer, 2);
  InstTask(consumer, 1);
  Schedule(nullptr);
}
