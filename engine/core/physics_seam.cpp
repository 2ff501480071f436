/*
 * Forwards free functions to the engine's physics, input and scene folder, returning references
 * without copies.
 */
#include "engine/core/engine.h"
#include "engine/physics/engine_seam.h"

namespace engine {

Physics& physicsOf(Engine& engine) { return engine.physics(); }
const Input& inputOf(Engine& engine) { return engine.input(); }
const std::filesystem::path& sceneFolderOf(Engine& engine) { return engine.sceneDir(); }

}  // namespace engine
