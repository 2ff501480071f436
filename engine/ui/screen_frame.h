#pragma once

#include "engine/math/vec.h"

namespace engine::ui {

// How the screen's camera frames the 2D layer in a window of any shape. The camera
// sees a design box of `halfHeight` units above and below its centre and
// `halfHeight * kDesignAspect` to each side; the box is scaled uniformly to fit the
// window (never stretched, never cut), and the room left over on a wider or taller
// window spreads positions towards the edges, in proportion to how far out they sit
// (a control at the box's edge lands on the window's edge; the centre stays put).
// Sizes scale by `scale` only, so a control keeps its shape at 4:3 and at 21:9.
// Positions beyond the box (panels parked off screen) move with the edge.
struct ScreenFrame {
  static constexpr float kDesignAspect = 2.0f;

  float width = 1280, height = 720;  // window pixels
  Vec2 centre{};                     // units: the camera's position
  float halfHeight = 5, halfWidth = 10;
  float scale = 64;              // pixels per unit
  float extraX = 0, extraY = 0;  // pixels the box's edges move out by

  static ScreenFrame fit(float width, float height, Vec2 centre, float halfHeight);
  // A point in the camera's units (y up) to window pixels (origin top left, y down).
  Vec2 toWindow(Vec2 point) const;
  float pixels(float units) const { return units * scale; }
};

}  // namespace engine::ui
