/*
 * Paints the icon pixel by pixel: each pixel centre is tested against the badge, the road, the
 * boxes and the wheels in turn, and the last shape that covers it gives the colour.
 */
#include "app/window/icon.h"

#include <algorithm>
#include <cmath>

namespace app {
namespace {

struct Rgba {
  uint8_t r, g, b, a;
};

// Shapes in a 0..1 square (y down), painted in order.
struct Box {
  float x0, y0, x1, y1;
  Rgba c;
};
// Order matters, as later boxes cover earlier ones: the window has to follow the cab it sits in.
constexpr Box kBoxes[] = {
    {0.16f, 0.30f, 0.60f, 0.64f, {245, 245, 240, 255}},  // cargo box
    {0.60f, 0.42f, 0.82f, 0.64f, {200, 40, 40, 255}},    // cab
    {0.64f, 0.45f, 0.76f, 0.53f, {150, 205, 235, 255}},  // window
    {0.14f, 0.64f, 0.84f, 0.68f, {60, 60, 60, 255}},     // chassis
};
struct Wheel {
  float x, y, r;
};
constexpr Wheel kWheels[] = {
    {0.28f, 0.70f, 0.075f}, {0.48f, 0.70f, 0.075f}, {0.72f, 0.70f, 0.075f}};

}  // namespace

engine::Image makeIcon(int size) {
  engine::Image img(size, size);
  const float n = static_cast<float>(size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // Samples at the pixel's centre, so the drawing scales to any size: at 64 pixels, x = 0
      // gives u = 0.5 / 64, about 0.008.
      float u = (static_cast<float>(x) + 0.5f) / n, v = (static_cast<float>(y) + 0.5f) / n;
      Rgba c{0, 0, 0, 0};
      float d = std::hypot(u - 0.5f, v - 0.5f);
      if (d < 0.48f) c = {240, 150, 30, 255};
      if (d < 0.48f && v > 0.70f) c = {90, 90, 95, 255};  // the road
      for (const Box& b : kBoxes)
        if (u >= b.x0 && u < b.x1 && v >= b.y0 && v < b.y1) c = b.c;
      for (const Wheel& w : kWheels) {
        float r = std::hypot(u - w.x, v - w.y);
        if (r < w.r) c = {25, 25, 25, 255};
        // The hub, 0.45 of the wheel's radius, is painted over the tyre.
        if (r < w.r * 0.45f) c = {180, 180, 180, 255};
      }
      // Soften the badge's rim.
      if (d >= 0.48f && d < 0.49f)
        c = {240, 150, 30, static_cast<uint8_t>(255 * (0.49f - d) / 0.01f)};
      uint8_t* p = img.at(x, y);
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
    }
  return img;
}

}  // namespace app
