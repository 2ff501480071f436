#include "game/missions/CollisionScript.h"

#include "engine/core/engine.h"
#include "engine/physics/bodies.h"
#include "game/gameplay/AdRequests.h"
#include "game/gameplay/GamePlayScript.h"
#include "game/state/GameManager.h"

void CollisionScript::OnCollisionEnter(const engine::Collision& collision) {
  if (!collision.gameObject().compareTag("gameover")) return;
  GameManager& game = GameManager::Instance();
  game.gameover = true;
  if (!game.win && !game.timeover) {
    engine().find("TimerBg").get<GamePlayScript>().ColorChangeToZero();
    engine().tweens().start(engine::TweenRequest::move(engine().find("GameOver"))
                                .x(0)
                                .y(0)
                                .local()
                                .seconds(kPanelSeconds)
                                .ease(engine::Ease::Linear)
                                .onComplete(gameObject(), "showFinaleAd"));
  }
  StartCoroutine(TimeZero(kFreezeSeconds));
}

void CollisionScript::showFinaleAd() { StartCoroutine(ShowAd()); }

engine::Routine CollisionScript::ShowAd() {
  co_await engine::WaitRealSeconds{kAdDelaySeconds};
  game::gameplay::requestInterstitial(engine());
}

engine::Routine CollisionScript::TimeZero(float seconds) {
  co_await engine::WaitSeconds{seconds};
  engine().platform().setAudioPaused(true);
  engine().time().setTimeScale(0);
}
