#include "game/frontend/frontend_components.h"

#include "engine/registry/registry.h"

namespace game::frontend {

void registerComponents(engine::Registry& registry) { (void)registry; }

void resetProcessState() {}

}  // namespace game::frontend
