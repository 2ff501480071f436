/*
 * Declares how gameplay components are registered and their process-wide state reset.
 */
#pragma once

namespace engine {
class Registry;
}

namespace game::gameplay {

void registerComponents(engine::Registry& registry);
void resetProcessState();

}  // namespace game::gameplay
