/*
 * Fits a design box to a window with one uniform scale, then maps camera units to pixels.
 */
#include "engine/ui/screen_frame.h"

#include <algorithm>

namespace engine::ui {

ScreenFrame ScreenFrame::fit(float width, float height, Vec2 centre, float halfHeight) {
  ScreenFrame f;
  f.width = std::max(width, 1.0f);
  f.height = std::max(height, 1.0f);
  f.centre = centre;
  f.halfHeight = halfHeight > 0 ? halfHeight : 5;
  f.halfWidth = f.halfHeight * kDesignAspect;
  f.scale = std::min(f.width / (2 * f.halfWidth), f.height / (2 * f.halfHeight));
  f.extraX = f.width / 2 - f.halfWidth * f.scale;
  f.extraY = f.height / 2 - f.halfHeight * f.scale;
  return f;
}

Vec2 ScreenFrame::toWindow(Vec2 p) const {
  // At 1600 x 600 with halfHeight 5, scale is 60 and extraX 200, so x = 5 lands 300 + 100 pixels
  // right of the middle.
  float x = p.x - centre.x, y = p.y - centre.y;
  float sx = x * scale + extraX * std::clamp(x / halfWidth, -1.0f, 1.0f);
  float sy = y * scale + extraY * std::clamp(y / halfHeight, -1.0f, 1.0f);
  return {width / 2 + sx, height / 2 - sy};
}

}  // namespace engine::ui
