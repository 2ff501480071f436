/*
 * Start puts the camera under a new rig at the pivot, and Update turns horizontal pointer movement
 * into a turn of that rig, which carries the camera round. oldInputPosition links one frame to the
 * next.
 */
#include "game/frontend/MoveCam.h"

#include "engine/core/engine.h"

void MoveCam::Start() {
  engine::GameObject* formerParent = gameObject().parent();
  engine::GameObject& rig = engine().createObject("camParent");
  camParent = &rig;
  // Placed before the camera is attached, since moving the rig afterwards would move the camera
  // too.
  rig.transform().setPosition(pivotPoint->transform().position());
  gameObject().setParent(&rig, true);
  rig.setParent(formerParent, true);
}

void MoveCam::dragTo(engine::Vec2 position) {
  float d = position.x - oldInputPosition.x;
  if (!naturalMotion) d = -d;
  // At the default sensitivity, 10 pixels turn the rig by 3 degrees.
  if (d != 0) camParent->transform().rotateSelf({0, d * tumbleSensitivity, 0});
  oldInputPosition = position;
}

void MoveCam::Update() {
  const engine::Input& input = engine().input();
  for (const engine::Touch& touch : input.touches()) {
    if (touch.fingerId != 0) continue;
    switch (touch.phase) {
      case engine::TouchPhase::Began:
      case engine::TouchPhase::Ended:
        // Reset on touch-down, so a finger put down elsewhere does not jump the camera.
        oldInputPosition = touch.position;
        break;
      case engine::TouchPhase::Moved:
      case engine::TouchPhase::Stationary:
        dragTo(touch.position);
        break;
    }
  }
  // Must come before the drag below, so the press frame gives a difference of 0.
  if (input.mouseButtonDown()) oldInputPosition = input.mousePosition();
  if (input.mouseButton()) dragTo(input.mousePosition());
  if (input.mouseButtonUp()) oldInputPosition = input.mousePosition();
}
