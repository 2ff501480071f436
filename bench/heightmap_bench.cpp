// Reading the gameplay map's heightmap, the biggest part of loading the gameplay
// scene: the binary file in one read.
#include <benchmark/benchmark.h>

#include "app/session/session.h"
#include "engine/physics/bodies.h"

namespace {

void BM_LoadGameplayHeightmap(benchmark::State& state) {
  const auto file = (app::defaultSceneDir() / "terrain_2_GamePlay.bin").string();
  size_t samples = 0;
  for (auto _ : state) {
    engine::Terrain t;
    t.loadHeightmap(file);
    samples = t.heights().size();
    benchmark::DoNotOptimize(t.heights().data());
  }
  if (samples != 401u * 426u) state.SkipWithError("not the whole map");
  state.counters["samples"] = static_cast<double>(samples);
}
BENCHMARK(BM_LoadGameplayHeightmap)->Unit(benchmark::kMicrosecond);

}  // namespace
