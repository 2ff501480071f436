#pragma once

#include <nlohmann/json.hpp>

namespace engine {
class Engine;
class GameObject;
}  // namespace engine

namespace app {

// The state of a running game: scene, time scale, audio pause, game flags, store,
// and every live object (or just `only`).
nlohmann::json dumpState(engine::Engine& engine, engine::GameObject* only);
nlohmann::json dumpObject(engine::GameObject& object);

}  // namespace app
