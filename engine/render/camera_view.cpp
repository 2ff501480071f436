#include "engine/render/camera_view.h"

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

}  // namespace engine
