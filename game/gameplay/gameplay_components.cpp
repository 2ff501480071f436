#include "game/gameplay/gameplay_components.h"

#include "engine/registry/registry.h"

namespace game::gameplay {

void registerComponents(engine::Registry& registry) { (void)registry; }

void resetProcessState() {}

}  // namespace game::gameplay
