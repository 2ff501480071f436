// The engine's frame: Update dispatch, running tweens, waiting routines.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench_support.h"
#include "engine/core/engine.h"

namespace {

// The smallest component with an Update, so that the frame benchmarks measure the engine's work
// and hardly any of the component's.
class Ticker : public engine::Component {
 public:
  static constexpr const char* kTypeName = "Ticker";
  int ticks = 0;
  void Update() override { ++ticks; }
  // At 1/60 s a frame a million seconds is about 60 million frames, so the routines stay waiting
  // while the loop is timed.
  engine::Routine sleepLong() { co_await engine::WaitSeconds{1e6f}; }
};

std::unique_ptr<engine::Engine> makeEngine() {
  engine::EngineConfig config;
  // Ticker has to be registered with the engine's registry for the benchmarks that add it to
  // objects.
  config.registerComponents = [](engine::Registry& r) { r.add<Ticker>(); };
  return std::make_unique<engine::Engine>(std::move(config));
}

// `before` must be read right ahead of the timed loop, or setup is counted too. 500 allocations
// over 1000 frames report as 0.5.
void reportAllocations(benchmark::State& state, size_t before) {
  state.counters["allocs/frame"] = benchmark::Counter(
      static_cast<double>(bench_support::allocations.load() - before) /
      static_cast<double>(state.iterations()));
}

// The yardstick for dispatch: a plain loop of virtual calls over the same objects.
void BM_PlainVirtualLoop(benchmark::State& state) {
  auto engine = makeEngine();
  std::vector<engine::Component*> all;
  for (int i = 0; i < state.range(0); ++i)
    all.push_back(&engine->createObject("t").addComponent<Ticker>());
  for (auto _ : state) {
    for (engine::Component* c : all) c->Update();
    // Makes the compiler treat memory as read, so the tick increments cannot be dropped or merged
    // across iterations.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainVirtualLoop)->Arg(10000);

void BM_FrameWithActiveUpdates(benchmark::State& state) {
  auto engine = makeEngine();
  for (int i = 0; i < state.range(0); ++i) engine->createObject("t").addComponent<Ticker>();
  // One frame outside the timing, so that first-frame work is in neither the time nor the
  // allocation count.
  engine->frame(1 / 60.f);
  if (!bench_support::counterWorks(state)) return;
  size_t before = bench_support::allocations.load();
  for (auto _ : state) engine->frame(1 / 60.f);
  reportAllocations(state, before);
}
BENCHMARK(BM_FrameWithActiveUpdates)->Arg(10000);

void BM_FrameWithRunningTweens(benchmark::State& state) {
  auto engine = makeEngine();
  for (int i = 0; i < state.range(0); ++i) {
    engine::GameObject& o = engine->createObject("tweened");
    // The looping keeps every tween running: without it a two-second tween would end after about
    // 120 frames and the rest would time idle ones.
    engine->tweens().start(engine::TweenRequest::move(o)
                               .to({1, 2, 3})
                               .seconds(2)
                               .ease(engine::Ease::OutSine)
                               .loop(engine::TweenLoop::PingPong));
  }
  engine->frame(1 / 60.f);
  if (!bench_support::counterWorks(state)) return;
  size_t before = bench_support::allocations.load();
  for (auto _ : state) engine->frame(1 / 60.f);
  reportAllocations(state, before);
  // An inverted rate gives seconds per tween step: 1000 frames of 10000 tweens in 0.5 s come to 50
  // ns.
  state.counters["ns/tween"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(state.range(0)),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameWithRunningTweens)->Arg(10000);

void BM_FrameWithWaitingRoutines(benchmark::State& state) {
  auto engine = makeEngine();
  auto& owner = engine->createObject("sleepers").addComponent<Ticker>();
  // All routines share one owner, so there is a single Update per frame and the time is mostly
  // that of the waiting routines.
  for (int i = 0; i < state.range(0); ++i) owner.StartCoroutine(owner.sleepLong());
  engine->frame(1 / 60.f);
  if (!bench_support::counterWorks(state)) return;
  size_t before = bench_support::allocations.load();
  for (auto _ : state) engine->frame(1 / 60.f);
  reportAllocations(state, before);
}
BENCHMARK(BM_FrameWithWaitingRoutines)->Arg(100000);

}  // namespace
