#pragma once

namespace engine {

class Registry;

// Registers the engine's own component types (audio, UI, renderers, cameras,
// vehicles, minimap, physics bodies).
void registerEngineComponents(Registry& registry);

}  // namespace engine
