/*
 * The 5 degree turn comes before the tween is issued, giving the ping-pong its +5 end; -5 is the
 * other.
 */
#include "game/frontend/ButtonEffect.h"

#include "engine/core/engine.h"

void ButtonEffect::Start() {
  transform().rotateSelf({0, 0, 5});
  engine().tweens().start(engine::TweenRequest::rotate(gameObject())
                              .z(-5)
                              .speed(45)
                              .ease(engine::Ease::Linear)
                              .loop(engine::TweenLoop::PingPong));
}
