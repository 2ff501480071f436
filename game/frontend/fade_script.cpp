#include "game/frontend/fade_script.h"

#include "engine/core/engine.h"
#include "engine/packages/ui.h"
#include "game/gameplay/GamePlayScript.h"
#include "game/state/GameManager.h"

void fade_script::setCountdownHalted(bool halted) {
  gamePlayScript->get<GamePlayScript>().onetime = halted;
}

engine::Routine fade_script::fadeOut() {
  fadeImg->SetActive(true);
  setCountdownHalted(true);
  engine().platform().setAudioPaused(true);
  co_await engine::WaitSeconds{kOutStepSeconds};

  engine::UIImage& image = fadeImg->get<engine::UIImage>();
  engine::Color color = image.color;
  tranparancy += kStep;
  color.a = tranparancy;  // unclamped: the last step writes just above 1
  image.color = color;

  if (image.color.a < 1.0f) {
    StartCoroutine(fadeOut());
    co_return;
  }
  co_await engine::WaitSeconds{kHoldSeconds};
  StartCoroutine(fadeIn());
}

engine::Routine fade_script::fadeIn() {
  co_await engine::WaitSeconds{kInStepSeconds};

  engine::UIImage& image = fadeImg->get<engine::UIImage>();
  engine::Color color = image.color;
  tranparancy1 -= kStep;
  color.a = tranparancy1;  // unclamped: the last step writes just below 0
  image.color = color;

  if (image.color.a > 0) {
    StartCoroutine(fadeIn());
    co_return;
  }
  GameManager& game = GameManager::Instance();
  if (!game.FadeProcess) {
    // Only the first fade of the application's life leaves the fields ready for
    // the next one; the delivery stages reset them before every later fade.
    game.FadeProcess = true;
    tranparancy = 0;
    tranparancy1 = 1.0f;
  }
  fadeImg->SetActive(false);
  setCountdownHalted(false);
  engine().platform().setAudioPaused(false);
}
