#include "game/missions/WaterGameOver.h"

#include "engine/core/engine.h"
#include "engine/packages/vehicles.h"
#include "engine/physics/bodies.h"
#include "game/gameplay/AdRequests.h"
#include "game/gameplay/GamePlayScript.h"
#include "game/state/GameManager.h"

void WaterGameOver::OnTriggerEnter(engine::Collider& other) {
  GameManager& game = GameManager::Instance();
  if (game.win) return;
  if (!other.gameObject().compareTag("Player")) return;
  game.gameover = true;
  cam->target = engine::ObjectRef();
  engine().find("TimerBg").get<GamePlayScript>().ColorChangeToZero();
  engine().tweens().start(engine::TweenRequest::move(engine().find("GameOver"))
                              .x(0)
                              .y(0)
                              .local()
                              .seconds(kPanelSeconds)
                              .ease(engine::Ease::Linear)
                              .onComplete(gameObject(), "showFinaleAd"));
  StartCoroutine(TimeZero(kFreezeSeconds));
}

void WaterGameOver::showFinaleAd() { StartCoroutine(ShowAd()); }

engine::Routine WaterGameOver::ShowAd() {
  co_await engine::WaitRealSeconds{kAdDelaySeconds};
  game::gameplay::requestInterstitial(engine());
}

engine::Routine WaterGameOver::TimeZero(float seconds) {
  co_await engine::WaitSeconds{seconds};
  engine().platform().setAudioPaused(true);
  engine().time().setTimeScale(0);
}
