// Soak: the game plays itself through all eight levels, 20 times in a row, each
// from a fresh store. Every round must complete every level; the process's
// resident memory after the first round must stay flat.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <unistd.h>

#include "app/autoplay/autoplay.h"
#include "app/session/session.h"
#include "bench_support.h"

namespace {

void BM_AutoplayAllLevelsSoak(benchmark::State& state) {
  std::string error;
  auto roads = engine::RoadNetwork::load(
      engine::RoadNetwork::fileFor(app::defaultSceneDir(), "2_GamePlay"), error);
  if (!roads) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::ostream quiet(nullptr);
  int rounds = 0, levels = 0, failed = 0;
  double afterFirst = 0, peak = 0;
  uint64_t frames = 0;
  for (auto _ : state) {
    app::SessionOptions options;  // no data dir: a fresh store in memory each round
    app::Session session(options);
    session.command("ads autoclose 1");
    app::Autoplay play(session.engine(), *roads, quiet);
    while (!play.done() && !session.ended()) {
      play.step();
      session.frames(1);
    }
    frames += session.engine().time().frameCount();
    for (const auto& r : play.results()) {
      ++levels;
      if (r.outcome != "completed") ++failed;
    }
    if (play.results().size() != 8) ++failed;
    ++rounds;
    const double rss = bench_support::residentMiB();
    if (rounds == 1) afterFirst = rss;
    peak = std::max(peak, rss);
  }
  state.counters["rounds"] = rounds;
  state.counters["levels_completed"] = levels - failed;
  state.counters["failed"] = failed;
  state.counters["frames/round"] = rounds ? static_cast<double>(frames) / rounds : 0;
  state.counters["rss_after_first_MiB"] = afterFirst;
  state.counters["rss_growth_MiB"] = peak - afterFirst;
  if (failed) state.SkipWithError("a level was not completed");
  else if (peak - afterFirst > 16) state.SkipWithError("memory grew over the rounds");
}
BENCHMARK(BM_AutoplayAllLevelsSoak)->Iterations(20)->Unit(benchmark::kSecond);

}  // namespace
