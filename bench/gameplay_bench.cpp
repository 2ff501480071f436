// One frame of a running level in the gameplay scene, headless: the HUD shown and
// the countdown ticking and redrawn, with every component the scene carries.
#include <benchmark/benchmark.h>

#include "app/session/session.h"
#include "bench_support.h"
#include "engine/core/engine.h"
#include "game/gameplay/GamePlayScript.h"

namespace {

void BM_GameplayFrameRunningLevel(benchmark::State& state) {
  app::SessionOptions o;
  o.startScene = "2_GamePlay";
  o.network = engine::Reachability::LocalArea;
  app::Session s(o);
  s.command("prefs set levelConditions int 2");
  s.command("wait 1");  // started, the HUD's show tween done
  auto* controller = s.engine().find("TimerBg").tryGet<GamePlayScript>();
  if (!controller || controller->onetime) {
    state.SkipWithError("the level is not running");
    return;
  }
  // Long enough that no run of the benchmark reaches the time-over.
  controller->Count = 1e7f;
  engine::Engine& e = s.engine();
  if (!bench_support::counterWorks(state)) return;
  const size_t before = bench_support::allocations.load();
  for (auto _ : state) e.frame(1.0f / 60.0f);
  state.counters["allocs/frame"] =
      benchmark::Counter(static_cast<double>(bench_support::allocations.load() - before) /
                         static_cast<double>(state.iterations()));
  if (controller->onetime) state.SkipWithError("the countdown stopped");
}
BENCHMARK(BM_GameplayFrameRunningLevel)->Unit(benchmark::kMicrosecond);

// The controller's own share of that frame: one countdown step with its redraw.
void BM_GameplayCountdownStep(benchmark::State& state) {
  app::SessionOptions o;
  o.startScene = "2_GamePlay";
  app::Session s(o);
  s.command("prefs set levelConditions int 2");
  s.command("wait 1");
  auto* controller = s.engine().find("TimerBg").tryGet<GamePlayScript>();
  if (!controller || controller->onetime) {
    state.SkipWithError("the level is not running");
    return;
  }
  controller->Count = 1e7f;
  for (auto _ : state) {
    controller->Update();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_GameplayCountdownStep);

}  // namespace
