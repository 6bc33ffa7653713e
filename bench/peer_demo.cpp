// The peer of figure 8: the demonstration's pass lines from two Boost.Fiber fibers and two
// channels.
#include <boost/fiber/all.hpp>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Channel = boost::fibers::buffered_channel<long>;

// The same figure the demonstration shows: a budget less what is held.
constexpr long budget = 4L << 20;
void* block = nullptr;
long held = 0;

void memoryStep(long z) {
  if (z % 180 == 0) {
    block = std::malloc(30000);
    held = 30016;
  }
  if ((z - 90) % 180 == 0 && z > 100) {
    std::free(block);
    held = 0;
  }
}

void printPass(long z, bool withMemoryStep) {
  std::string v = "!!!";
  std::printf("%s", std::string("\nPass number: ").c_str());
  std::printf("%ld", z);
  char hex[16];
  std::snprintf(hex, sizeof hex, "%lx", static_cast<unsigned long>(budget - held) >> 4);
  std::string x = "      mem left: ";
  x += hex;
  x += " Paragraphs.    ";
  std::printf("%s", x.c_str());
  if (withMemoryStep) memoryStep(z);
  std::printf("%s", v.c_str());
  if (withMemoryStep && z % 1000 == 0) std::printf("%s", std::string("\nStill Here !!!!").c_str());
}

// Each worker waits for the other's number, prints it and sends it on plus one.
void worker(Channel& in, Channel& out, bool even) {
  long z;
  while (in.pop(z) == boost::fibers::channel_op_status::success) {
    printPass(z, even);
    out.push(z + 1);
  }
}

}  // namespace

int main() {
  // The demonstration's own buffering of a redirected standard output.
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  std::printf("\n\nHello World!\n\n HIT ANY KEY TO CONTINUE  \n");
  Channel one(2), two(2);
  boost::fibers::fiber odd([&] { worker(one, two, false); });
  boost::fibers::fiber even([&] { worker(two, one, true); });
  one.push(1);
  odd.join();
  even.join();
}
