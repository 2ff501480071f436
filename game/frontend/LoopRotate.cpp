/*
 * One loop covers 1080 degrees, three turns, at a steady 30 degrees per second, and so takes 36 s.
 */
#include "game/frontend/LoopRotate.h"

#include "engine/core/engine.h"

void LoopRotate::Start() {
  engine().tweens().start(engine::TweenRequest::rotate(gameObject())
                              .z(-1080)
                              .speed(30)
                              .ease(engine::Ease::Linear)
                              .loop(engine::TweenLoop::Loop));
}
