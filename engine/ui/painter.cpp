/*
 * Turns each shape into a signed distance (negative inside) and lets one loop, fill, do the rest.
 * A shape method hands fill its bounding box and a distance function; fill clips the box to the
 * image, turns the distance at each pixel centre into coverage and passes it to blend, which mixes
 * the colour into the image. A new shape needs just a box and a distance in pixels. Call order is
 * layer order.
 */
#include "engine/ui/painter.h"

#include <algorithm>
#include <cmath>

namespace engine::ui {
namespace {

constexpr float kPi = 3.14159265f;

// Measures to a box shrunk by r on every side, then subtracts r, which rounds the corners. Inside
// that box ox and oy are 0 and the min term supplies the negative depth.
float roundRectDistance(float px, float py, float cx, float cy, float hw, float hh, float r) {
  float qx = std::abs(px - cx) - (hw - r), qy = std::abs(py - cy) - (hh - r);
  float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

float segmentDistance(float px, float py, Vec2 a, Vec2 b) {
  float bx = b.x - a.x, by = b.y - a.y, qx = px - a.x, qy = py - a.y;
  float len2 = bx * bx + by * by;
  // Clamping t to the segment gives round caps; when both ends coincide t stays 0 and the shape is
  // a dot.
  float t = len2 > 0 ? std::clamp((qx * bx + qy * by) / len2, 0.0f, 1.0f) : 0;
  float dx = qx - t * bx, dy = qy - t * by;
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

void Painter::clear(Color c) {
  const uint8_t px[4] = {static_cast<uint8_t>(c.r * 255), static_cast<uint8_t>(c.g * 255),
                         static_cast<uint8_t>(c.b * 255), static_cast<uint8_t>(c.a * 255)};
  for (size_t i = 0; i + 3 < image_.rgba.size(); i += 4) std::copy(px, px + 4, &image_.rgba[i]);
}

void Painter::blend(int x, int y, Color c, float coverage) {
  float a = c.a * coverage;
  if (a <= 0) return;
  uint8_t* p = image_.at(x, y);
  float da = p[3] / 255.0f;
  float outA = a + da * (1 - a);
  if (outA <= 0) return;
  auto mix = [&](uint8_t dst, float src) {
    // Dividing by outA keeps the colour unpremultiplied: white at half coverage over a clear pixel
    // stays 255 with alpha 128, not grey.
    float v = (src * a + dst / 255.0f * da * (1 - a)) / outA;
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f);
  };
  p[0] = mix(p[0], c.r);
  p[1] = mix(p[1], c.g);
  p[2] = mix(p[2], c.b);
  p[3] = static_cast<uint8_t>(std::clamp(outA, 0.0f, 1.0f) * 255 + 0.5f);
}

template <class Distance>
void Painter::fill(float x0, float y0, float x1, float y1, Color c, Distance d) {
  // One extra pixel each way keeps the soft outer half of the edge; the clipping also keeps
  // blend's x and y inside the image.
  int ix0 = std::max(0, static_cast<int>(std::floor(x0 - 1)));
  int iy0 = std::max(0, static_cast<int>(std::floor(y0 - 1)));
  int ix1 = std::min(image_.width, static_cast<int>(std::ceil(x1 + 1)));
  int iy1 = std::min(image_.height, static_cast<int>(std::ceil(y1 + 1)));
  for (int y = iy0; y < iy1; ++y)
    for (int x = ix0; x < ix1; ++x) {
      // An edge through the pixel centre (d = 0) gives 0.5; coverage is full from d = -0.5 inwards
      // and none from 0.5 outwards.
      float coverage = std::clamp(0.5f - d(x + 0.5f, y + 0.5f), 0.0f, 1.0f);
      if (coverage > 0) blend(x, y, c, coverage);
    }
}

void Painter::roundRect(float x0, float y0, float x1, float y1, float radius, Color c) {
  float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, hw = (x1 - x0) / 2, hh = (y1 - y0) / 2;
  float r = std::min({radius, hw, hh});
  fill(x0, y0, x1, y1, c,
       [&](float px, float py) { return roundRectDistance(px, py, cx, cy, hw, hh, r); });
}

void Painter::roundFrame(float x0, float y0, float x1, float y1, float radius, float thickness,
                         Color c) {
  float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, hw = (x1 - x0) / 2, hh = (y1 - y0) / 2;
  float r = std::min({radius, hw, hh});
  fill(x0, y0, x1, y1, c, [&](float px, float py) {
    float outer = roundRectDistance(px, py, cx, cy, hw, hh, r);
    // With thickness 7, a point 3 deep gives max(-3, -4) = -3, inside the frame; one 10 deep gives
    // max(-10, 3) = 3, in the hole.
    return std::max(outer, -(outer + thickness));
  });
}

void Painter::circle(float cx, float cy, float r, Color c) {
  fill(cx - r, cy - r, cx + r, cy + r, c,
       [&](float px, float py) { return std::hypot(px - cx, py - cy) - r; });
}

void Painter::ring(float cx, float cy, float r, float thickness, Color c, float fromDeg,
                   float toDeg) {
  float outer = r + thickness / 2;
  bool whole = toDeg - fromDeg >= 360;
  float from = fromDeg * kPi / 180, to = toDeg * kPi / 180;
  fill(cx - outer, cy - outer, cx + outer, cy + outer, c, [&](float px, float py) {
    float d = std::abs(std::hypot(px - cx, py - cy) - r) - thickness / 2;
    if (whole) return d;
    // Angle measured from up, clockwise on screen (y grows downwards).
    float a = std::atan2(px - cx, -(py - cy));
    if (a < 0) a += 2 * kPi;
    // f is the start brought into 0 to 360 degrees and t may pass 360, hence the second test with
    // a full turn added: for 270 to 450, a point at 45 counts as 405 and is inside.
    float f = std::fmod(from + 4 * kPi, 2 * kPi), t = f + (to - from);
    bool inside = (a >= f && a <= t) || (a + 2 * kPi >= f && a + 2 * kPi <= t);
    if (inside) return d;
    // Round ends: distance to the arc's end points.
    auto endPoint = [&](float ang) { return Vec2{cx + std::sin(ang) * r, cy - std::cos(ang) * r}; };
    Vec2 e0 = endPoint(from), e1 = endPoint(to);
    return std::min(std::hypot(px - e0.x, py - e0.y), std::hypot(px - e1.x, py - e1.y)) -
           thickness / 2;
  });
}

void Painter::triangle(Vec2 a, Vec2 b, Vec2 c, Color col) {
  float x0 = std::min({a.x, b.x, c.x}), x1 = std::max({a.x, b.x, c.x});
  float y0 = std::min({a.y, b.y, c.y}), y1 = std::max({a.y, b.y, c.y});
  // Winding-independent: inside when on the same side of all three edges.
  float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  // Flips the edge signs for corners given the other way round, so the inside is negative either
  // way.
  float s = area < 0 ? -1.0f : 1.0f;
  fill(x0, y0, x1, y1, col, [&](float px, float py) {
    auto edge = [&](Vec2 p, Vec2 q) {
      float ex = q.x - p.x, ey = q.y - p.y, len = std::hypot(ex, ey);
      return len > 0 ? -s * (ex * (py - p.y) - ey * (px - p.x)) / len : 0.0f;
    };
    return std::max({edge(a, b), edge(b, c), edge(c, a)});
  });
}

void Painter::line(Vec2 a, Vec2 b, float width, Color c) {
  float h = width / 2;
  fill(std::min(a.x, b.x) - h, std::min(a.y, b.y) - h, std::max(a.x, b.x) + h,
       std::max(a.y, b.y) + h, c,
       [&](float px, float py) { return segmentDistance(px, py, a, b) - h; });
}

}  // namespace engine::ui
