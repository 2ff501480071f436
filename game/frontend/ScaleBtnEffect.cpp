/*
 * The request names x and y and leaves z out; each direction of the ping-pong takes half a second.
 */
#include "game/frontend/ScaleBtnEffect.h"

#include "engine/core/engine.h"

void ScaleBtnEffect::Start() {
  engine().tweens().start(engine::TweenRequest::scale(gameObject())
                              .x(1.1f)
                              .y(1.1f)
                              .seconds(0.5f)
                              .ease(engine::Ease::OutElastic)
                              .loop(engine::TweenLoop::PingPong));
}
