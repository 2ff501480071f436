#pragma once

#include "engine/objects/component.h"

// Nudges 0.2 units down and back every 0.5 s, on the z = 0 plane. One endless tween, issued when
// the object starts.
class DownArrowEffect : public engine::Component {
 public:
  static constexpr const char* kTypeName = "DownArrowEffect";

  void Start() override;
};
