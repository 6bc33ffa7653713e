// Figures 1 to 4 and 7: dispatch, a resolved call, creation with collection (and its growth with
// the live instances), a stream round trip; how own dispatch grows with the table and how it
// holds up when calls go round the instances of many classes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "classes/arryobj.h"
#include "classes/lintobj.h"
#include "classes/stream.h"
#include "classes/string.h"
#include "core/collector_internal.h"
#include "core/polyini.h"
#include "mtask/pipeobj.h"

namespace {

// Everything the figures use, made once and kept permanent: the creation
// figure ages every unkept instance out of the registry.
struct Fixture {
  object lint;
  object string;
  object pipe;
  object ary;
  object wr;
  object rd;
};

object kept(object x) {
  makePerm(x);
  return x;
}

const Fixture& fixture() {
  static const Fixture f = [] {
    polyInit();
    Fixture m{};
    m.lint = kept(poly::New(LInt, 1234));
    m.string = kept(poly::New(String, "text"));
    m.pipe = poly::New(Pipe, 16);
    m.ary = kept(poly::New(Array, 16, 1));
    m.wr = kept(poly::New(Stream, m.ary, "w"));
    m.rd = kept(poly::New(Stream, m.ary, "r"));
    return m;
  }();
  return f;
}

// The receiver goes through memory each time round, so the compiler cannot
// hoist the lookup out of the loop.
template <object (*Op)(object)>
void dispatch(benchmark::State& state, object receiver) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(receiver);
    benchmark::DoNotOptimize(Op(receiver));
  }
}

void BM_OwnDispatch(benchmark::State& state) { dispatch<poly::GetESz>(state, fixture().lint); }
BENCHMARK(BM_OwnDispatch);

void BM_InheritedQueryPipe(benchmark::State& state) {
  dispatch<poly::Query>(state, fixture().pipe);
}
BENCHMARK(BM_InheritedQueryPipe);

void BM_InheritedGetcString(benchmark::State& state) {
  dispatch<poly::Getc>(state, fixture().string);
}
BENCHMARK(BM_InheritedGetcString);

void BM_InheritedGetSzPipe(benchmark::State& state) {
  dispatch<poly::GetSz>(state, fixture().pipe);
}
BENCHMARK(BM_InheritedGetSzPipe);

// Own dispatch as a table grows: tables of our own holding 1, 4, 11 and 40
// records, one per class made for them; the receiver's class is in each.
constexpr int growthClasses = 40;

object growthRtn(object self) { return self; }

struct Growth {
  object classes[growthClasses] = {};
  object receiver = nullptr;
  pRcdType* PR[growthClasses + 1] = {};
  std::int16_t NA[growthClasses + 1] = {};
};

Growth& growth() {
  static Growth g = [] {
    fixture();
    Growth m;
    for (object& c : m.classes) poly::New(pMinusOne, 0, 0, &c, {});
    makeInst(m.classes[0], &m.receiver);
    makePerm(m.receiver);
    return m;
  }();
  return g;
}

void BM_GrowthOwnDispatch(benchmark::State& state) {
  Growth& g = growth();
  auto n = static_cast<int>(state.range(0));
  for (int i = g.NA[n]; i < n; ++i)
    addPRcd(g.classes[i], g.classes[i], &g.PR[n], &g.NA[n], pErase(growthRtn),
            &pSigTag<object(object)>);
  // The table is read from memory at each call, as an operation's own is.
  object receiver = g.receiver;
  for (auto _ : state) {
    benchmark::DoNotOptimize(receiver);
    benchmark::DoNotOptimize(poly::pCall<>(g.PR[n], g.NA[n], receiver));
  }
}
BENCHMARK(BM_GrowthOwnDispatch)->Arg(1)->Arg(4)->Arg(11)->Arg(40);

void BM_MorphCall(benchmark::State& state) {
  object h = fixture().lint;
  const pRcdType* e = morphFind(pGetESzPR, pGetESzNA, &h);
  if (!e || e->sig != &pSigTag<object(object)>) {
    state.SkipWithError("GetESz not resolved");
    return;
  }
  auto fn = reinterpret_cast<object (*)(object)>(e->pRtn);
  for (auto _ : state) {
    benchmark::DoNotOptimize(fn);
    benchmark::DoNotOptimize(fn(h));
  }
}
BENCHMARK(BM_MorphCall);

// Creation in steady state: the warm-up fills the registry until releases
// keep pace with creations and the decrement has gone through its decays.
void BM_NewLInt(benchmark::State& state) {
  fixture();
  static bool warm = false;
  for (int i = 0; !warm && i < 200000; ++i) benchmark::DoNotOptimize(poly::New(LInt, i));
  warm = true;
  std::int32_t v = 0;
  for (auto _ : state) benchmark::DoNotOptimize(poly::New(LInt, ++v));
}
BENCHMARK(BM_NewLInt);

// Growth: New + collection with n live registered instances kept in use,
// divided by the visits it made (numInst >> shftVal a creation), so that the
// row shows whether one visit costs more as the ring and the heap grow. The
// instances are used again every refreshPeriod creations, outside the
// timing; they are killed at the end, for the other figures' sake.
void BM_GrowthVisit(benchmark::State& state) {
  constexpr int refreshPeriod = 1024;
  fixture();
  std::vector<object> live;
  auto use = [&] {
    for (object x : live) benchmark::DoNotOptimize(poly::GetESz(x));
  };
  std::int32_t v = 0;
  for (auto i = state.range(0); i > 0; --i) {
    if (live.size() % refreshPeriod == 0) use();
    live.push_back(poly::New(LInt, ++v));
  }
  for (int i = 0; i < 100000; ++i) {
    if (i % refreshPeriod == 0) use();
    benchmark::DoNotOptimize(poly::New(LInt, ++v));
  }
  double visits = 0;
  int untilUse = refreshPeriod;
  for (auto _ : state) {
    if (--untilUse == 0) {
      state.PauseTiming();
      use();
      untilUse = refreshPeriod;
      state.ResumeTiming();
    }
    visits += static_cast<std::uint16_t>(pCollector.numInst) >> pCollector.shftVal;
    benchmark::DoNotOptimize(poly::New(LInt, ++v));
  }
  state.counters["visits"] = benchmark::Counter(visits, benchmark::Counter::kAvgIterations);
  for (object x : live) poly::Kill(x);
}
BENCHMARK(BM_GrowthVisit)->Arg(1000)->Arg(4000)->Arg(8000);

void BM_StreamRoundTrip(benchmark::State& state) {
  const Fixture& f = fixture();
  char buf[16] = {};
  for (auto _ : state) {
    poly::SetPos(f.wr, 0);
    poly::Puts(f.wr, "1234");
    poly::SetPos(f.rd, 0);
    benchmark::DoNotOptimize(poly::Gets(f.rd, buf, 15));
  }
  if (std::strcmp(buf, "1234") != 0) state.SkipWithError("round trip lost the text");
}
BENCHMARK(BM_StreamRoundTrip);

// Own dispatch going round the instances of 1, 256 and 4000 classes, one
// instance each, all answered by one table of our own: what the dispatch
// cache holds for a program of many classes. The classes are made once (class
// records live as long as the process) after one another, as a program's
// installers make them; the instances are made for each run and killed at its
// end, so that the registry the other figures meet stays as it was.
constexpr int rotationClasses = 4000;

struct Rotation {
  object classes[rotationClasses] = {};
  pRcdType* PR = nullptr;
  std::int16_t NA = 0;
};

Rotation& rotation() {
  static Rotation* r = [] {
    fixture();
    auto* m = new Rotation;
    for (object& c : m->classes) poly::New(pMinusOne, 0, 0, &c, {});
    for (object c : m->classes)
      addPRcd(c, c, &m->PR, &m->NA, pErase(growthRtn), &pSigTag<object(object)>);
    return m;
  }();
  return *r;
}

void BM_RotatingOwnDispatch(benchmark::State& state) {
  Rotation& g = rotation();
  auto n = static_cast<std::size_t>(state.range(0));
  // Made in order, each used again every 256 creations, so that none ages
  // out of the registry before the timing starts.
  std::vector<object> receivers(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (i % 256 == 0)
      for (std::size_t k = 0; k < i; ++k) poly::pCall<>(g.PR, g.NA, receivers[k]);
    makeInst(g.classes[i], &receivers[i]);
  }
  std::size_t i = 0;
  for (auto _ : state) {
    object receiver = receivers[i];
    i = i + 1 == n ? 0 : i + 1;
    benchmark::DoNotOptimize(receiver);
    benchmark::DoNotOptimize(poly::pCall<>(g.PR, g.NA, receiver));
  }
  for (object x : receivers) poly::Kill(x);
}
BENCHMARK(BM_RotatingOwnDispatch)->Arg(1)->Arg(256)->Arg(rotationClasses);

}  // namespace
