/*
 * One loop covers 1080 degrees, three turns, at a steady 60 degrees per second, and so takes 18 s.
 */
#include "game/frontend/Rotation.h"

#include "engine/core/engine.h"

void Rotation::Start() {
  engine().tweens().start(engine::TweenRequest::rotate(gameObject())
                              .y(-1080)
                              .speed(60)
                              .ease(engine::Ease::Linear)
                              .loop(engine::TweenLoop::Loop));
}
