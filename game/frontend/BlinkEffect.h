#pragma once

#include "engine/objects/component.h"

// Flickers its sprite on and off at random intervals below one second (game time),
// for the life of the object.
class BlinkEffect : public engine::Component {
 public:
  static constexpr const char* kTypeName = "BlinkEffect";

  float time = 0;  // seconds drawn for the current phase

  void Start() override;
  engine::Routine blinkEffect();
};
