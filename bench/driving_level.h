#pragma once

#include <benchmark/benchmark.h>

#include <memory>

#include "app/session/session.h"
#include "game/gameplay/GamePlayScript.h"

namespace bench_support {
// Level 1 running with the truck driven forward and its countdown held, so a frame
// benchmark measures driving and never a time-over. Null (and the benchmark skipped)
// when the level did not start.
inline std::unique_ptr<app::Session> drivingLevel1(benchmark::State& state) {
  app::SessionOptions o;
  o.startScene = "2_GamePlay";
  o.network = engine::Reachability::LocalArea;
  auto s = std::make_unique<app::Session>(o);
  s->command("prefs set levelConditions int 1");
  s->command("frames 1");
  s->command("drive 1 0 0");
  s->command("wait 1");
  auto* controller = s->engine().find("TimerBg").tryGet<GamePlayScript>();
  if (!controller) {
    state.SkipWithError("the level is not running");
    return nullptr;
  }
  controller->Count = 1e7f;
  return s;
}
}  // namespace bench_support
