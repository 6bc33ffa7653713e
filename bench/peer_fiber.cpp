// The peers of figures 5 and 6 and of sleeping: Boost.Fiber yield, channel and sleep_for, and a
// bare Boost.Context switch.
#include <benchmark/benchmark.h>

#include <boost/context/detail/fcontext.hpp>
#include <boost/fiber/all.hpp>
#include <chrono>
#include <cstdlib>

namespace {

namespace bctx = boost::context::detail;
namespace fibers = boost::fibers;

// Two fibers yield in turn: one iteration is two switches, as one Pause of
// ours is answered by the partner's.
void BM_PeerFiberYield(benchmark::State& state) {
  bool stop = false;
  fibers::fiber other([&stop] {
    while (!stop) boost::this_fiber::yield();
  });
  for (auto _ : state) boost::this_fiber::yield();
  stop = true;
  other.join();
}
BENCHMARK(BM_PeerFiberYield);

// The number goes through a channel to a fiber that waits for it; its next
// wait brings the sender back.
void BM_PeerChannelHop(benchmark::State& state) {
  fibers::buffered_channel<int> channel(2);
  int received = 0;
  fibers::fiber other([&] {
    int v;
    while (channel.pop(v) == fibers::channel_op_status::success) received = v;
  });
  int n = 1234;
  for (auto _ : state) {
    channel.push(n);
    boost::this_fiber::yield();
  }
  channel.close();
  other.join();
  if (received != n) state.SkipWithError("the hop lost the number");
}
BENCHMARK(BM_PeerChannelHop);

// How much later than asked a 1 ms sleep_for ends, no other fiber awake.
void BM_PeerSleepLateness(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  for (auto _ : state) {
    auto from = clock::now();
    boost::this_fiber::sleep_for(std::chrono::milliseconds(1));
    std::chrono::duration<double> late = clock::now() - from - std::chrono::milliseconds(1);
    state.SetIterationTime(late.count());
  }
}
BENCHMARK(BM_PeerSleepLateness)->UseManualTime();

// The floor: two bare contexts jumping to each other, nothing else.
void bounce(bctx::transfer_t t) {
  for (;;) t = bctx::jump_fcontext(t.fctx, nullptr);
}

void BM_PeerContextSwitch(benchmark::State& state) {
  constexpr std::size_t size = 64 << 10;
  void* stack = std::malloc(size);
  bctx::fcontext_t ctx = bctx::make_fcontext(static_cast<char*>(stack) + size, size, bounce);
  for (auto _ : state) ctx = bctx::jump_fcontext(ctx, nullptr).fctx;
  std::free(stack);  // the bouncing context is abandoned with its stack
}
BENCHMARK(BM_PeerContextSwitch);

}  // namespace
