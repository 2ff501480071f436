#pragma once

#include "engine/objects/component.h"

// Spins about y without end: one full turn every 6 s. One endless tween, issued when the object
// starts.
class Rotation : public engine::Component {
 public:
  static constexpr const char* kTypeName = "Rotation";

  void Start() override;
};
