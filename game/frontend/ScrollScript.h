#pragma once

#include "engine/math/vec.h"
#include "engine/objects/component.h"

// Slides the object along its own axes every frame, without end or wrap.
class ScrollScript : public engine::Component {
 public:
  static constexpr const char* kTypeName = "ScrollScript";

  engine::Vec2 speed{3, 0};       // units per second, per axis
  engine::Vec2 direction{-1, 0};  // sign (and weight) per axis

  void Update() override;
};
