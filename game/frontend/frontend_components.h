/*
 * Declares registration of the frontend components and the reset of their static state.
 */
#pragma once

namespace engine {
class Registry;
}

namespace game::frontend {

void registerComponents(engine::Registry& registry);
void resetProcessState();

}  // namespace game::frontend
