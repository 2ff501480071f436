#pragma once

#include "engine/objects/component.h"

// Pulses to 1.1 times its size and back, with an elastic overshoot. One endless tween, issued when
// the object starts.
class ScaleBtnEffect : public engine::Component {
 public:
  static constexpr const char* kTypeName = "ScaleBtnEffect";

  void Start() override;
};
