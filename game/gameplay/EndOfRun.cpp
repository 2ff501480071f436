#include "game/gameplay/EndOfRun.h"

#include "engine/core/engine.h"
#include "game/gameplay/AdRequests.h"

namespace game::gameplay {

void slideOutcomePanel(engine::Engine& engine, engine::GameObject& panel, float seconds,
                       engine::GameObject& caller, std::string method) {
  engine.tweens().start(engine::TweenRequest::move(panel)
                            .x(0)
                            .y(0)
                            .local()
                            .seconds(seconds)
                            .ease(engine::Ease::Linear)
                            .onComplete(caller, std::move(method)));
}

engine::Routine interstitialAfter(engine::Engine& engine, float realSeconds) {
  co_await engine::WaitRealSeconds{realSeconds};
  requestInterstitial(engine);
}

engine::Routine freezeAfter(engine::Engine& engine, float gameSeconds, bool pauseAudio) {
  co_await engine::WaitSeconds{gameSeconds};
  if (pauseAudio) engine.platform().setAudioPaused(true);
  engine.time().setTimeScale(0);
}

}  // namespace game::gameplay
