/*
 * Hands the engine's tween runner a linear ping-pong x scale at Start and keeps no handle to it.
 */
#include "game/frontend/ArrowEffect.h"

#include "engine/core/engine.h"

void ArrowEffect::Start() {
  engine().tweens().start(engine::TweenRequest::scale(gameObject())
                              .x(0.98f)
                              .speed(0.1f)
                              .ease(engine::Ease::Linear)
                              .loop(engine::TweenLoop::PingPong));
}
