#include "game/ads/ads_components.h"

#include "engine/registry/registry.h"

namespace game::ads {

void registerComponents(engine::Registry& registry) { (void)registry; }

void resetProcessState() {}

}  // namespace game::ads
