#pragma once

#include <optional>

#include "engine/math/vec.h"

namespace engine {

// A 4x4 matrix, column major (m[column * 4 + row]) as GL takes it.
struct Mat4 {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  static Mat4 identity() { return {}; }
  // Translation, then rotation, then scale applied to a point: T * R * S.
  static Mat4 trs(Vec3 position, Quat rotation, Vec3 scale);
  // Right-handed GL clip space looking down -z of the view: a y-up world seen by a
  // camera whose forward is its +z (the scenes' convention).
  static Mat4 view(Vec3 eye, Quat rotation);
  static Mat4 perspective(float fovYDegrees, float aspect, float near, float far);
  static Mat4 orthographic(float left, float right, float bottom, float top, float near,
                           float far);

  float& at(int row, int column) { return m[column * 4 + row]; }
  float at(int row, int column) const { return m[column * 4 + row]; }
  Vec3 transformPoint(Vec3 p) const;
  Vec3 transformVector(Vec3 v) const;
  // x, y, z and w of M * (p, 1).
  void transform4(Vec3 p, float out[4]) const;
  // Inverse of a rigid-with-scale transform built by trs().
  Mat4 affineInverse() const;
  friend Mat4 operator*(const Mat4& a, const Mat4& b);
};

Quat slerp(Quat a, Quat b, float t);
Vec3 lerp(Vec3 a, Vec3 b, float t);
Vec3 normalized(Vec3 v);

}  // namespace engine
