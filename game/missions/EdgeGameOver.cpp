/*
 * Ends the run when a driven vehicle leaves the terrain or drops too far below it. Start looks up
 * the terrain and both vehicles once, Update tests them each frame, and end raises the shared
 * flag, shows the panel and starts the freeze, with the advert following the panel. Without a
 * terrain the check stays off.
 */
#include "game/missions/EdgeGameOver.h"

#include "engine/core/engine.h"
#include "engine/packages/vehicles.h"
#include "engine/physics/bodies.h"
#include "game/gameplay/EndOfRun.h"
#include "game/gameplay/GamePlayScript.h"
#include "game/state/GameManager.h"

void EdgeGameOver::Start() {
  terrain_ = gameObject().tryGet<engine::Terrain>();
  if (!terrain_) engine().log().error("EdgeGameOver on '" + gameObject().name() + "' has no Terrain");
  vehicles_[0] = engine().findActive("Player_Truck");
  vehicles_[1] = engine().findActive("Player_Car");
}

void EdgeGameOver::Update() {
  if (fired_ || !terrain_) return;
  const GameManager& game = GameManager::Instance();
  if (game.win || game.gameover) return;
  for (const auto& ref : vehicles_) {
    engine::GameObject* v = ref.get();
    if (!v || !v->activeInHierarchy()) continue;
    auto* body = v->tryGet<engine::RigidBody>();
    if (!body || body->isKinematic()) continue;  // parked or held for a stage
    const engine::Vec3 p = v->transform().position();
    // The grid test comes first, so a height is asked for only inside the terrain. With ground at
    // 20 and below at 8, the run ends once y is under 12.
    if (!terrain_->contains(p.x, p.z) || p.y < terrain_->heightAt(p.x, p.z) - below) {
      end();
      return;
    }
  }
}

void EdgeGameOver::end() {
  // Set first so that Update never gets here twice.
  fired_ = true;
  GameManager::Instance().gameover = true;
  if (cam) cam->target = engine::ObjectRef();
  engine().find("TimerBg").get<GamePlayScript>().ColorChangeToZero();
  engine::GameObject& panel = engine().find("GameOver");
  game::gameplay::tellWhy(engine(), panel, game::gameplay::RunEnd::LeftTheMap);
  game::gameplay::slideOutcomePanel(engine(), panel, kPanelSeconds, gameObject(), "showFinaleAd");
  StartCoroutine(TimeZero(kFreezeSeconds));
}

void EdgeGameOver::showFinaleAd() { StartCoroutine(ShowAd()); }

engine::Routine EdgeGameOver::ShowAd() { return game::gameplay::interstitialAfter(engine(), kAdDelaySeconds); }

engine::Routine EdgeGameOver::TimeZero(float seconds) {
  return game::gameplay::freezeAfter(engine(), seconds, true);
}
