/*
 * Declares the missions' registration and process reset, with Registry only forward-declared.
 */
#pragma once

namespace engine {
class Registry;
}

namespace game::missions {

void registerComponents(engine::Registry& registry);
void resetProcessState();

}  // namespace game::missions
