#pragma once

#include "engine/objects/component.h"

// Spins about z without end: one full turn every 12 s. One endless tween, issued when the object
// starts.
class LoopRotate : public engine::Component {
 public:
  static constexpr const char* kTypeName = "LoopRotate";

  void Start() override;
};
