/*
 * The target is worked out once from the world position at start: an object at x = 3 swings
 * between 3 and 3.2.
 */
#include "game/frontend/LeftArrowEffect.h"

#include "engine/core/engine.h"

void LeftArrowEffect::Start() {
  const engine::Vec3 p = transform().position();
  engine().tweens().start(engine::TweenRequest::move(gameObject())
                              .to({p.x + 0.2f, p.y, 0})
                              .world()
                              .seconds(0.5f)
                              .ease(engine::Ease::OutSine)
                              .loop(engine::TweenLoop::PingPong));
}
