/*
 * The step is scaled by frame time, then turned by the object's rotation into its own axes.
 */
#include "game/frontend/ScrollScript.h"

#include "engine/core/engine.h"

void ScrollScript::Update() {
  const float dt = engine().time().deltaTime();
  const engine::Vec3 step{speed.x * direction.x * dt, speed.y * direction.y * dt, 0};
  engine::Transform& t = transform();
  t.setPosition(t.position() + t.rotation().rotate(step));
}
