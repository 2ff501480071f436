#pragma once

#include <filesystem>

namespace engine {

class Engine;
class Input;
class Physics;

// The three things components of the physics need from the engine that runs them.
// The engine's core defines them, so no physics file includes a core header.
Physics& physicsOf(Engine& engine);
const Input& inputOf(Engine& engine);
// Where the scene files (and the heightmaps beside them) are.
const std::filesystem::path& sceneFolderOf(Engine& engine);

}  // namespace engine
