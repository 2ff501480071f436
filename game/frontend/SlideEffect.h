#pragma once

#include <string>

#include "engine/objects/component.h"

// A one-shot rotation that removes itself: half a second after slideEffect starts,
// the named axis turns to `angle`; `time` seconds later the component is gone.
// `isSlideEffectDone` is false from the start of a slide until its rotation ends.
class SlideEffect : public engine::Component {
 public:
  static constexpr const char* kTypeName = "SlideEffect";

  float angle = 0;   // degrees
  float time = 0;    // seconds of the rotation
  float speed = 0;   // degrees per second; 0 paces by `time`
  std::string axis;  // "x", "y" or "z"

  static bool isSlideEffectDone;

  SlideEffect() = default;
  SlideEffect(float angle, float time, float speed, std::string axis);

  engine::Routine slideEffect(float angle, float time, float speed, std::string axis);
  // Tween completion.
  void rotateDone();
};
