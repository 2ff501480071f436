#pragma once

#include "engine/objects/component.h"

// Breathes along x: its x scale goes to 0.98 and back. One endless tween, issued when the object
// starts.
class ArrowEffect : public engine::Component {
 public:
  static constexpr const char* kTypeName = "ArrowEffect";

  void Start() override;
};
