/*
 * Ends the run when a player's vehicle touches the water: OnTriggerEnter raises the shared
 * gameover flag, drops the camera's target and slides the panel in. The slide is given
 * showFinaleAd by name, which starts the advert's wait, while TimeZero counts separately from the
 * contact.
 */
#include "game/missions/WaterGameOver.h"

#include "engine/core/engine.h"
#include "engine/packages/vehicles.h"
#include "engine/physics/bodies.h"
#include "game/gameplay/EndOfRun.h"
#include "game/gameplay/GamePlayScript.h"
#include "game/state/GameManager.h"

void WaterGameOver::OnTriggerEnter(engine::Collider& other) {
  GameManager& game = GameManager::Instance();
  // Rolling into water after the last delivery must not turn a win into a loss.
  if (game.win) return;
  if (!other.gameObject().compareTag("Player")) return;
  game.gameover = true;
  cam->target = engine::ObjectRef();
  engine().find("TimerBg").get<GamePlayScript>().ColorChangeToZero();
  engine::GameObject& panel = engine().find("GameOver");
  game::gameplay::tellWhy(engine(), panel, game::gameplay::RunEnd::InTheWater);
  game::gameplay::slideOutcomePanel(engine(), panel, kPanelSeconds, gameObject(), "showFinaleAd");
  StartCoroutine(TimeZero(kFreezeSeconds));
}

void WaterGameOver::showFinaleAd() { StartCoroutine(ShowAd()); }

engine::Routine WaterGameOver::ShowAd() {
  return game::gameplay::interstitialAfter(engine(), kAdDelaySeconds);
}

engine::Routine WaterGameOver::TimeZero(float seconds) {
  return game::gameplay::freezeAfter(engine(), seconds, true);
}
