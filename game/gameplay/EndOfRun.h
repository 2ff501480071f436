#pragma once

#include <string>
#include <string_view>

#include "engine/routines/routine.h"

namespace engine {
class Engine;
class GameObject;
}  // namespace engine

// The steps every end of a run is built from (time-over, crash, water, level
// completion): slide an outcome panel in, ask for an interstitial once it has
// arrived, freeze the game a little later. Each caller picks its panel and timings.
namespace game::gameplay {

// Slides `panel` to local x = 0, y = 0 (z kept) with linear easing; when it arrives,
// `method` is called on `caller` (the showFinaleAd / showChart of the caller).
void slideOutcomePanel(engine::Engine& engine, engine::GameObject& panel, float seconds,
                       engine::GameObject& caller, std::string method);

// Why a run ended, as the outcome panel says it (under the panel's own title).
enum class RunEnd { Crashed, InTheWater, TimeOver, LeftTheMap };
std::string_view whyText(RunEnd why);

// Writes `text` on the panel's line "Reason" (an error line, no more, when the
// panel has none).
void tellOnPanel(engine::Engine& engine, engine::GameObject& panel, std::string_view text);
void tellWhy(engine::Engine& engine, engine::GameObject& panel, RunEnd why);

// "mm:ss" of whole seconds, the countdown's own way of writing time.
std::string minutesSeconds(float seconds);

// Waits `realSeconds` of real time (it runs out although the game is frozen by
// then), then asks for an interstitial.
engine::Routine interstitialAfter(engine::Engine& engine, float realSeconds);

// Waits `gameSeconds` of game time, then sets the time scale to 0; with pauseAudio
// the global audio pause goes on at the same moment.
engine::Routine freezeAfter(engine::Engine& engine, float gameSeconds, bool pauseAudio);

}  // namespace game::gameplay
