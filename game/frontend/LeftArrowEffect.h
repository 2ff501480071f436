#pragma once

#include "engine/objects/component.h"

// Nudges 0.2 units right and back every 0.5 s, on the z = 0 plane. One endless tween, issued when
// the object starts.
class LeftArrowEffect : public engine::Component {
 public:
  static constexpr const char* kTypeName = "LeftArrowEffect";

  void Start() override;
};
