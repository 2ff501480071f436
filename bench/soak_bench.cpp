// An hour of play in headless fast time (main menu, level selection, a level driven,
// paused and left), with every output line written and dropped as a real run does:
// the resident memory at the start and the end shows whether a long run stays flat.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "app/session/session.h"
#include "bench_support.h"
#include "engine/core/engine.h"

namespace {

void BM_SoakOneHourOfPlay(benchmark::State& state) {
  const uint64_t kHourOfFrames = 60 * 60 * 60 * static_cast<uint64_t>(state.range(1));  // at 1/60 s
  const char* cycle[] = {
      "wait 60",  // the main menu, logging as it scrolls
      "call MainMenuEfftecs.btnPlay", "wait 5",
      "wait 30",  // level selection
      "call LevelsScript.btnLevel", "wait 5",
      "drive 1 0 0", "wait 60",  // a level under way
      "call GamePlayScript.btnPause", "wait 1", "call GamePlayScript.btnMenu", "wait 5",
  };
  for (auto _ : state) {
    uint64_t lines = 0, scenes = 0, levelsEntered = 0;
    app::SessionOptions o;
    o.network = engine::Reachability::NotReachable;
    // The baseline keeps every line, as the session once did.
    o.keepLines = state.range(0) ? SIZE_MAX : 0;
    app::Session s(o, [&](const nlohmann::json& line) {
      ++lines;
      if (line.value("event", "") == "scene") {
        ++scenes;
        if (line.value("name", "") == "2_GamePlay") ++levelsEntered;
      }
    });
    s.command("call MainMenuEfftecs.BtnAccept");
    s.command("wait 1");
    // A first cycle before measuring, so one-time growth (caches, pools) is not counted.
    for (const char* c : cycle) s.command(c);
    const double start = bench_support::residentMiB();
    const uint64_t startFrame = s.engine().time().frameCount();
    while (s.engine().time().frameCount() - startFrame < kHourOfFrames)
      for (const char* c : cycle)
        if (s.engine().time().frameCount() - startFrame < kHourOfFrames) s.command(c);
    const double end = bench_support::residentMiB();
    const uint64_t frames = s.engine().time().frameCount() - startFrame;
    if (frames < kHourOfFrames || levelsEntered < 10 * static_cast<uint64_t>(state.range(1)) || s.engine().sceneName().empty()) {
      state.SkipWithError("the soak did not play an hour through the menus and levels");
      return;
    }
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["scene_loads"] = static_cast<double>(scenes);
    state.counters["levels_entered"] = static_cast<double>(levelsEntered);
    state.counters["rss_start_MiB"] = start;
    state.counters["rss_end_MiB"] = end;
    state.counters["rss_growth_MiB"] = end - start;
    state.counters["kept_lines"] = static_cast<double>(s.lines().size());
  }
}
// Args: keep every line (the baseline), hours.
BENCHMARK(BM_SoakOneHourOfPlay)
    ->ArgNames({"keep_all_lines", "hours"})
    ->Args({0, 1})
    ->Args({0, 3})
    ->Args({1, 1})  // last: memory it takes is not given back to the ones after it
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
