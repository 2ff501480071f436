#include "game/missions/missions_components.h"

#include "engine/registry/registry.h"

namespace game::missions {

void registerComponents(engine::Registry& registry) { (void)registry; }

void resetProcessState() {}

}  // namespace game::missions
