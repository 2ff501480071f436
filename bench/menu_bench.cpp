// A frame of each menu scene, with its effects running and the ad network idle.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/session/session.h"
#include "bench_support.h"
#include "engine/ads/simulated_ad_network.h"
#include "engine/core/engine.h"
#include "game/game.h"

namespace {

struct Menu {
  std::unique_ptr<engine::Engine> engine;
  std::unique_ptr<engine::SimulatedAdNetwork> ads;
};

// The game on the real scene files, no session and no log sinks.
Menu startMenu(const char* scene) {
  game::resetProcessState();
  Menu m;
  engine::EngineConfig config;
  config.sceneDir = app::defaultSceneDir();
  config.registerComponents = &game::registerComponents;
  m.engine = std::make_unique<engine::Engine>(std::move(config));
  m.ads = std::make_unique<engine::SimulatedAdNetwork>(*m.engine);
  m.engine->setAds(m.ads.get());
  m.engine->store().setInt("Policy", 1);
  m.engine->loadStartScene(scene);
  for (int i = 0; i < 120; ++i) m.engine->frame(1 / 60.f);  // started, adverts loaded
  return m;
}

void BM_MenuSceneFrame(benchmark::State& state, const char* scene) {
  Menu m = startMenu(scene);
  if (!bench_support::counterWorks(state)) return;
  size_t before = bench_support::allocations.load();
  for (auto _ : state) m.engine->frame(1 / 60.f);
  state.counters["allocs/frame"] =
      benchmark::Counter(static_cast<double>(bench_support::allocations.load() - before) /
                         static_cast<double>(state.iterations()));
  game::resetProcessState();
}
BENCHMARK_CAPTURE(BM_MenuSceneFrame, main_menu, "0_MainMenu");
BENCHMARK_CAPTURE(BM_MenuSceneFrame, level_selection, "1_Levels");

}  // namespace
