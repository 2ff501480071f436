/*
 * Supplies the building blocks for ending a run: a panel slide, the text on the panel and two
 * delayed routines. None keeps state between calls; the tween hands control back to the caller by
 * method name, and each routine acts once after its wait. At time-over, GamePlayScript starts the
 * freeze first, then writes the reason and slides the panel.
 */
#include "game/gameplay/EndOfRun.h"

#include <array>
#include <cstdio>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/packages/ui.h"
#include "game/gameplay/AdRequests.h"

namespace game::gameplay {

void slideOutcomePanel(engine::Engine& engine, engine::GameObject& panel, float seconds,
                       engine::GameObject& caller, std::string method) {
  engine.tweens().start(engine::TweenRequest::move(panel)
                            .x(0)
                            .y(0)
                            .local()
                            .seconds(seconds)
                            .ease(engine::Ease::Linear)
                            .onComplete(caller, std::move(method)));
}

namespace {

struct Why {
  RunEnd end;
  std::string_view text;
};
constexpr std::array<Why, 4> kWhy{{
    {RunEnd::Crashed, "You crashed into an obstacle"},
    {RunEnd::InTheWater, "You drove into the water"},
    {RunEnd::TimeOver, "The time ran out"},
    {RunEnd::LeftTheMap, "You left the map"},
}};

}  // namespace

// A value without a row in kWhy yields empty text, so a new RunEnd needs its row there.
std::string_view whyText(RunEnd why) {
  for (const Why& w : kWhy)
    if (w.end == why) return w.text;
  return {};
}

void tellOnPanel(engine::Engine& engine, engine::GameObject& panel, std::string_view text) {
  engine::GameObject* line = panel.findChild("Reason");
  auto* mesh = line ? line->tryGet<engine::TextMesh>() : nullptr;
  if (!mesh) {
    engine.log().error("outcome panel '" + panel.name() + "' has no text line 'Reason'");
    return;
  }
  mesh->text = text;
}

void tellWhy(engine::Engine& engine, engine::GameObject& panel, RunEnd why) {
  tellOnPanel(engine, panel, whyText(why));
}

std::string minutesSeconds(float seconds) {
  // The fraction is cut off and minutes run on past an hour: 125.9 gives "02:05", 3725 gives
  // "62:05". Zero, negative, infinite and NaN input gives "00:00".
  const int whole = std::isfinite(seconds) && seconds > 0 ? static_cast<int>(seconds) : 0;
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d", whole / 60, whole % 60);
  return buffer;
}

engine::Routine interstitialAfter(engine::Engine& engine, float realSeconds) {
  co_await engine::WaitRealSeconds{realSeconds};
  requestInterstitial(engine);
}

engine::Routine freezeAfter(engine::Engine& engine, float gameSeconds, bool pauseAudio) {
  // Counted in game time, so the wait stands still while the time scale is 0.
  co_await engine::WaitSeconds{gameSeconds};
  if (pauseAudio) engine.platform().setAudioPaused(true);
  engine.time().setTimeScale(0);
}

}  // namespace game::gameplay
