/*
 * Ends the run when this object hits something tagged "gameover": the contact raises the shared
 * flag, brings in the panel and starts the freeze, and the panel's completion call leads to the
 * advert.
 */
#include "game/missions/CollisionScript.h"

#include "engine/core/engine.h"
#include "engine/physics/bodies.h"
#include "game/gameplay/EndOfRun.h"
#include "game/gameplay/GamePlayScript.h"
#include "game/state/GameManager.h"

void CollisionScript::OnCollisionEnter(const engine::Collision& collision) {
  if (!collision.gameObject().compareTag("gameover")) return;
  GameManager& game = GameManager::Instance();
  game.gameover = true;
  // A run already won or timed out gets no crash panel, but the flag above and the freeze below
  // still apply.
  if (!game.win && !game.timeover) {
    engine().find("TimerBg").get<GamePlayScript>().ColorChangeToZero();
    engine::GameObject& panel = engine().find("GameOver");
    game::gameplay::tellWhy(engine(), panel, game::gameplay::RunEnd::Crashed);
    game::gameplay::slideOutcomePanel(engine(), panel, kPanelSeconds, gameObject(), "showFinaleAd");
  }
  StartCoroutine(TimeZero(kFreezeSeconds));
}

void CollisionScript::showFinaleAd() { StartCoroutine(ShowAd()); }

engine::Routine CollisionScript::ShowAd() {
  return game::gameplay::interstitialAfter(engine(), kAdDelaySeconds);
}

engine::Routine CollisionScript::TimeZero(float seconds) {
  return game::gameplay::freezeAfter(engine(), seconds, true);
}
