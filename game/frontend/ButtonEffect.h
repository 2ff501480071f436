#pragma once

#include "engine/objects/component.h"

// Rocks between +5 and -5 degrees about z. One endless tween, issued when the object starts.
class ButtonEffect : public engine::Component {
 public:
  static constexpr const char* kTypeName = "ButtonEffect";

  void Start() override;
};
