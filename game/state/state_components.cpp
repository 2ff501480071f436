/*
 * Registers no components; its process reset returns GameManager's flags to their initial values.
 */
#include "game/state/state_components.h"

#include "engine/registry/registry.h"
#include "game/state/GameManager.h"

namespace game::state {

void registerComponents(engine::Registry& registry) { (void)registry; }

void resetProcessState() { GameManager::ResetProcess(); }

}  // namespace game::state
