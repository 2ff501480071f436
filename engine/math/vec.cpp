/*
 * Turns rotations between Euler degrees, axis and angle, and quaternions, and applies them to
 * vectors. fromEuler() multiplies three axis rotations, and toEuler() undoes it through the matrix
 * entries of that same order, so the two must change together.
 */
#include "engine/math/vec.h"

#include <algorithm>
#include <numbers>

namespace engine {
namespace {
constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;
constexpr float kRadToDeg = 180.0f / std::numbers::pi_v<float>;

float wrap360(float degrees) {
  float r = std::fmod(degrees, 360.0f);
  if (r < 0) r += 360.0f;
  // A tiny negative such as -0.000001 plus 360 rounds to exactly 360 in a float, which must become
  // 0.
  if (r >= 360.0f) r -= 360.0f;
  return r;
}
}  // namespace

Quat Quat::axisAngle(Vec3 axis, float degrees) {
  float len = axis.length();
  if (len == 0) return {};
  float half = degrees * kDegToRad * 0.5f;
  // Dividing by the length here lets callers pass an axis of any length but zero, which gave the
  // identity above.
  float s = std::sin(half) / len;
  return {std::cos(half), axis.x * s, axis.y * s, axis.z * s};
}

Quat Quat::fromEuler(Vec3 d) {
  return axisAngle({0, 1, 0}, d.y) * axisAngle({1, 0, 0}, d.x) * axisAngle({0, 0, 1}, d.z);
}

Quat operator*(Quat a, Quat b) {
  return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
          a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
          a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

Vec3 Quat::rotate(Vec3 v) const {
  Vec3 u{x, y, z};
  Vec3 t = cross(u, v) * 2.0f;
  return v + t * w + cross(u, t);
}

Vec3 Quat::toEuler() const {
  // Rotation matrix entries of R = Ry * Rx * Rz.
  float m02 = 2 * (x * z + w * y);
  float m12 = 2 * (y * z - w * x);
  float m22 = 1 - 2 * (x * x + y * y);
  float m10 = 2 * (x * y + w * z);
  float m11 = 1 - 2 * (x * x + z * z);
  // Rounding can push the sine slightly past 1, where asin would return NaN.
  float ex = std::asin(std::clamp(-m12, -1.0f, 1.0f));
  float ey, ez;
  if (std::abs(m12) < 0.9999f) {
    ey = std::atan2(m02, m22);
    ez = std::atan2(m10, m11);
  } else {  // gimbal lock: put all yaw into y
    // From about 89.2 degrees of pitch, y and z turn about nearly the same axis, so only their
    // combined angle can be recovered.
    float m00 = 1 - 2 * (y * y + z * z);
    float m20 = 2 * (x * z - w * y);
    ey = std::atan2(-m20, m00);
    ez = 0;
  }
  return {wrap360(ex * kRadToDeg), wrap360(ey * kRadToDeg), wrap360(ez * kRadToDeg)};
}

}  // namespace engine
