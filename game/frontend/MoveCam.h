#pragma once

#include "engine/math/vec.h"
#include "engine/objects/component.h"
#include "engine/objects/object_ref.h"

// A camera that orbits a pivot under a horizontal drag of finger 0 or the primary
// mouse button. At start it builds its rig: a new object "camParent" at the pivot
// carries the camera and turns about its own up axis.
class MoveCam : public engine::Component {
 public:
  static constexpr const char* kTypeName = "MoveCam";

  float tumbleSensitivity = 0.3f;   // degrees per pixel of horizontal drag
  engine::ObjectRef pivotPoint;     // the point orbited
  bool naturalMotion = true;        // turn with the drag; false inverts it
  engine::ObjectRef camParent;      // the rig, made at start
  engine::Vec2 oldInputPosition{};  // pointer position at the last frame of the drag

  void Start() override;
  void Update() override;

 private:
  void dragTo(engine::Vec2 position);
};
