#pragma once

#include <optional>

#include "engine/math/vec.h"
#include "engine/render/render_math.h"

namespace engine {

// What a perspective camera sees over a screen of `width` x `height` pixels: its
// matrices, its frustum for culling and where a world point lands on the screen.
struct CameraView {
  Vec3 eye{};
  Quat rotation{};
  float fieldOfView = 60;  // degrees, vertical
  float nearPlane = 0.3f, farPlane = 2000;
  int width = 1, height = 1;
  Mat4 view, projection, viewProjection;
  float planes[6][4] = {};  // inward normals and offsets: left, right, bottom, top, near, far

  static CameraView make(Vec3 eye, Quat rotation, float fieldOfView, int width, int height,
                         float nearPlane = 0.3f, float farPlane = 2000);

  // The pixel (origin top left) a world point projects to, with its distance along
  // the view; nothing for points behind the camera.
  struct ScreenPoint {
    float x = 0, y = 0, depth = 0;
  };
  std::optional<ScreenPoint> worldToScreen(Vec3 world) const;
  // False when the box lies wholly outside the frustum.
  bool boxVisible(Vec3 min, Vec3 max) const;
  Vec3 forward() const { return rotation.rotate({0, 0, 1}); }

  // A convex part of the screen in normalised device coordinates (x right, y up,
  // -1..1), its corners counter-clockwise.
  struct ScreenPolygon {
    Vec2 corners[5];
    int count = 0;
  };
  // Where the screen may show a direction looking up from less than `dip` (a tangent)
  // below the horizontal: the screen above a line, a little generous; the whole
  // screen where the view allows no such line (looking steeply up or down).
  ScreenPolygon above(float dip) const;
};

}  // namespace engine
