/*
 * Tweens the barrier to its open angle on the first contact by an object named "Colliders";
 * firstTime, cleared in Start, turns later contacts away.
 */
#include "game/missions/gateScript.h"

#include "engine/core/engine.h"
#include "engine/physics/bodies.h"

void gateScript::Start() { firstTime = false; }

void gateScript::OnTriggerEnter(engine::Collider& other) {
  if (other.gameObject().name() != "Colliders") return;
  if (firstTime) return;
  engine().tweens().start(engine::TweenRequest::rotate(*g_name)
                              .x(kOpenAngleX)
                              .world()
                              .seconds(kOpenSeconds)
                              .ease(engine::Ease::Linear));
  firstTime = true;
}
