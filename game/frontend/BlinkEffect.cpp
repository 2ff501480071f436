/*
 * Runs a coroutine that hides the sprite by zeroing its alpha, waits, shows it, waits again, then
 * starts a fresh run of itself and ends.
 */
#include "game/frontend/BlinkEffect.h"

#include "engine/core/engine.h"
#include "engine/packages/ui.h"

void BlinkEffect::Start() { StartCoroutine(blinkEffect()); }

engine::Routine BlinkEffect::blinkEffect() {
  gameObject().get<engine::Sprite>().color = {1, 1, 1, 0};
  time = engine().randomRange(0, 1);
  co_await engine::WaitSeconds{time};
  gameObject().get<engine::Sprite>().color = {1, 1, 1, 1};
  time = engine().randomRange(0, 1);
  co_await engine::WaitSeconds{time};
  StartCoroutine(blinkEffect());
}
