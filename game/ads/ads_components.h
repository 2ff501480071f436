/*
 * Declares the ad components' registration and the reset of their process-wide state.
 */
#pragma once

namespace engine {
class Registry;
}

namespace game::ads {

void registerComponents(engine::Registry& registry);
void resetProcessState();

}  // namespace game::ads
