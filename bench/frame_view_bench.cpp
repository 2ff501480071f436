// The frame view builder's own CPU time per frame: level 1 with the truck driving,
// the game's frame run as usual and the snapshot built after it, no GL at all.
// Timed on the thread's CPU clock around the build alone, so a busy machine
// stretches it little; `build_us` is the mean over the run (take the median of
// repetitions: --benchmark_repetitions=5).
#include <benchmark/benchmark.h>

#include <time.h>

#include "bench_support.h"
#include "driving_level.h"
#include "engine/core/engine.h"
#include "engine/render/frame_view.h"
#include "game/state/GameManager.h"

namespace {

double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_FrameViewBuildDrivingLevel1(benchmark::State& state) {
  constexpr int kWidth = 1280, kHeight = 720;
  const auto session = bench_support::drivingLevel1(state);
  if (!session) return;
  engine::Engine& e = session->engine();
  engine::GameObject& truck = e.find("Player_Truck");
  const engine::Vec3 start = truck.transform().position();
  const engine::Vec3 heading = truck.transform().eulerAngles();
  for (int i = 0; i < 30; ++i) {
    e.frame(1.0f / 60.0f);
    e.frameView(kWidth, kHeight, 0.5f);
  }
  if (!bench_support::counterWorks(state)) return;
  double build = 0;
  int64_t frames = 0, withCamera = 0;
  size_t instances = 0, allocations = 0;
  for (auto _ : state) {
    e.frame(1.0f / 60.0f);
    const size_t a0 = bench_support::allocations.load();
    const double t0 = threadSeconds();
    const engine::FrameView& view = e.frameView(kWidth, kHeight, 0.5f);
    build += threadSeconds() - t0;
    allocations += bench_support::allocations.load() - a0;
    ++frames;
    if (view.hasCamera) ++withCamera;
    instances += view.instances.size();
    benchmark::DoNotOptimize(&view);
    if ((truck.transform().position() - start).length() > 200) {
      truck.transform().setPosition(start);
      truck.transform().setEulerAngles(heading);
    }
  }
  if (GameManager::Instance().gameover || e.time().timeScale() == 0) {
    state.SkipWithError("the run ended while measuring");
    return;
  }
  // The frames claimed are frames of the level drawn from its camera, with its objects.
  if (withCamera != frames || instances < static_cast<size_t>(frames) * 20) {
    state.SkipWithError("the views built were not the level's driving frames");
    return;
  }
  const double n = static_cast<double>(frames);
  state.counters["build_us"] = build / n * 1e6;
  state.counters["instances"] = static_cast<double>(instances) / n;
  state.counters["build_allocs/frame"] = static_cast<double>(allocations) / n;
}
BENCHMARK(BM_FrameViewBuildDrivingLevel1)->Unit(benchmark::kMicrosecond);

}  // namespace
