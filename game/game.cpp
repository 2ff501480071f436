/*
 * Passes registration and reset on to the five modules in the same order, and copies the
 * GameManager flags into JSON.
 */
#include "game/game.h"

#include "game/ads/ads_components.h"
#include "game/frontend/frontend_components.h"
#include "game/gameplay/gameplay_components.h"
#include "game/missions/missions_components.h"
#include "game/state/GameManager.h"
#include "game/state/state_components.h"

namespace game {

void registerComponents(engine::Registry& registry) {
  state::registerComponents(registry);
  gameplay::registerComponents(registry);
  missions::registerComponents(registry);
  frontend::registerComponents(registry);
  ads::registerComponents(registry);
}

// A module with process-wide state needs its reset called here, or that state carries over into
// the next session.
void resetProcessState() {
  state::resetProcessState();
  gameplay::resetProcessState();
  missions::resetProcessState();
  frontend::resetProcessState();
  ads::resetProcessState();
}

}  // namespace game

namespace game {

nlohmann::json dumpFlags() {
  const GameManager& g = GameManager::Instance();
  // A braced list whose elements are all pairs led by a string becomes a JSON object, not an
  // array.
  return {{"gameover", g.gameover}, {"win", g.win},         {"timeover", g.timeover},
          {"Counter", g.Counter},   {"FadeProcess", g.FadeProcess}, {"tilt", g.tilt},
          {"steering", g.steering}, {"touch", g.touch},     {"carController", g.carController}};
}

}  // namespace game
