#pragma once

#include <string>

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

// Waits `realSeconds` of real time (it runs out although the game is frozen by
// then), then asks for an interstitial.
engine::Routine interstitialAfter(engine::Engine& engine, float realSeconds);

// Waits `gameSeconds` of game time, then sets the time scale to 0; with pauseAudio
// the global audio pause goes on at the same moment.
engine::Routine freezeAfter(engine::Engine& engine, float gameSeconds, bool pauseAudio);

}  // namespace game::gameplay
