#include "engine/render/camera_view.h"

#include <algorithm>
#include <cmath>

namespace engine {

CameraView CameraView::make(Vec3 eye, Quat rotation, float fov, int width, int height, float n,
                            float f) {
  CameraView c;
  c.eye = eye;
  c.rotation = rotation;
  c.fieldOfView = fov > 1 && fov < 179 ? fov : 60;
  c.width = width > 0 ? width : 1;
  c.height = height > 0 ? height : 1;
  c.nearPlane = n;
  c.farPlane = f;
  c.view = Mat4::view(eye, rotation);
  c.projection = Mat4::perspective(c.fieldOfView, static_cast<float>(c.width) / c.height, n, f);
  c.viewProjection = c.projection * c.view;
  // Planes straight from the clip matrix's rows.
  const Mat4& m = c.viewProjection;
  for (int i = 0; i < 6; ++i) {
    int axis = i / 2;
    float sign = (i % 2 == 0) ? 1.0f : -1.0f;
    for (int k = 0; k < 4; ++k) c.planes[i][k] = m.at(3, k) + sign * m.at(axis, k);
  }
  return c;
}

std::optional<CameraView::ScreenPoint> CameraView::worldToScreen(Vec3 world) const {
  float clip[4];
  viewProjection.transform4(world, clip);
  if (clip[3] <= 1e-6f) return std::nullopt;
  float nx = clip[0] / clip[3], ny = clip[1] / clip[3];
  return ScreenPoint{(nx * 0.5f + 0.5f) * static_cast<float>(width),
                     (0.5f - ny * 0.5f) * static_cast<float>(height), clip[3]};
}

bool CameraView::boxVisible(Vec3 lo, Vec3 hi) const {
  for (const auto& p : planes) {
    // The box corner farthest along the plane's normal.
    float x = p[0] >= 0 ? hi.x : lo.x, y = p[1] >= 0 ? hi.y : lo.y, z = p[2] >= 0 ? hi.z : lo.z;
    if (p[0] * x + p[1] * y + p[2] * z + p[3] < 0) return false;
  }
  return true;
}

CameraView::ScreenPolygon CameraView::above(float dip) const {
  ScreenPolygon screen;
  screen.corners[0] = {-1, -1}, screen.corners[1] = {1, -1}, screen.corners[2] = {1, 1},
  screen.corners[3] = {-1, 1};
  screen.count = 4;
  // The direction through a point of the screen is linear in it.
  const float tanY = std::tan(fieldOfView * 3.14159265f / 360.0f);
  const float tanX = tanY * static_cast<float>(width) / static_cast<float>(height);
  const Vec3 f = forward(), r = rotation.rotate({1, 0, 0}), u = rotation.rotate({0, 1, 0});
  auto through = [&](Vec2 p) { return f + r * (p.x * tanX) + u * (p.y * tanY); };
  // A plane through the eye, tipped forward from the horizontal so that it passes under
  // every direction in view that is less than `dip` down: directions at `a` from the
  // view's heading meet it at a dip of tan(tip) cos(a), so the tip allows for the
  // widest `a` the corners reach (the widest of the whole view).
  const float level = std::sqrt(f.x * f.x + f.z * f.z);
  if (!std::isfinite(dip) || level < 0.4f) return screen;
  const Vec3 heading{f.x / level, 0, f.z / level};
  float narrowest = 1;  // cos of the widest angle from the heading
  for (int k = 0; k < 4; ++k) {
    const Vec3 d = through(screen.corners[k]);
    const float flat = std::sqrt(d.x * d.x + d.z * d.z);
    if (flat <= 0) return screen;
    narrowest = std::min(narrowest, (d.x * heading.x + d.z * heading.z) / flat);
  }
  // Ground higher than the eye (a dip below zero) needs no allowance for the sides.
  if (dip > 0 && narrowest < 0.25f) return screen;
  const Vec3 n = heading * (dip > 0 ? dip / narrowest : dip) + Vec3{0, 1, 0};
  // Above the plane: c0 + cx x + cy y >= 0, moved out by two pixels against rounding.
  const float cx = dot(n, r) * tanX, cy = dot(n, u) * tanY;
  const float c0 = dot(n, f) + std::sqrt(cx * cx + cy * cy) * 4.0f / static_cast<float>(height);
  auto side = [&](Vec2 p) { return c0 + cx * p.x + cy * p.y; };
  ScreenPolygon cut;
  for (int k = 0; k < 4; ++k) {
    const Vec2 a = screen.corners[k], b = screen.corners[(k + 1) % 4];
    const float sa = side(a), sb = side(b);
    if (sa >= 0) cut.corners[cut.count++] = a;
    if ((sa >= 0) != (sb >= 0)) {
      const float t = sa / (sa - sb);
      cut.corners[cut.count++] = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    }
  }
  return cut;
}

}  // namespace engine
