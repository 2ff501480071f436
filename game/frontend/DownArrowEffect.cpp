/*
 * Samples the world position once at Start and builds a fixed target from it, so y 2.0 gives 1.8,
 * with z set to 0.
 */
#include "game/frontend/DownArrowEffect.h"

#include "engine/core/engine.h"

void DownArrowEffect::Start() {
  const engine::Vec3 p = transform().position();
  engine().tweens().start(engine::TweenRequest::move(gameObject())
                              .to({p.x, p.y - 0.2f, 0})
                              .world()
                              .seconds(0.5f)
                              .ease(engine::Ease::OutSine)
                              .loop(engine::TweenLoop::PingPong));
}
