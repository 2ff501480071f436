/*
 * Declares the state's registration and process reset, with Registry only forward-declared.
 */
#pragma once

namespace engine {
class Registry;
}

namespace game::state {

void registerComponents(engine::Registry& registry);
void resetProcessState();

}  // namespace game::state
