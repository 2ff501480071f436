#pragma once

#include <nlohmann/json.hpp>

namespace engine {
class Registry;
}

namespace game {

// Registers every component type of the game.
void registerComponents(engine::Registry& registry);

// Puts the game's process-wide state (the game flags, the ad service and music
// singletons) back to how a freshly started application has it. A scripted session
// calls it when it starts, since each session stands for one run of the app.
void resetProcessState();

// The game flags, for state dumps.
nlohmann::json dumpFlags();

}  // namespace game
