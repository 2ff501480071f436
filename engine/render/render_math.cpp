/*
 * Builds and applies the column-major matrices that place objects and project the world, with
 * helpers to blend poses. The factories fill a matrix by rows through at() or straight into m, and
 * the product applies its right operand first, so projection * view * model takes a model point to
 * clip space. transformPoint drops w and suits affine matrices, while transform4 keeps it for the
 * perspective divide.
 */
#include "engine/render/render_math.h"

#include <cmath>

namespace engine {

namespace {
constexpr float kDegToRad = 3.14159265358979f / 180.0f;
}

Mat4 Mat4::trs(Vec3 p, Quat q, Vec3 s) {
  Vec3 x = q.rotate({1, 0, 0}) * s.x, y = q.rotate({0, 1, 0}) * s.y, z = q.rotate({0, 0, 1}) * s.z;
  Mat4 r;
  r.m[0] = x.x, r.m[1] = x.y, r.m[2] = x.z, r.m[3] = 0;
  r.m[4] = y.x, r.m[5] = y.y, r.m[6] = y.z, r.m[7] = 0;
  r.m[8] = z.x, r.m[9] = z.y, r.m[10] = z.z, r.m[11] = 0;
  r.m[12] = p.x, r.m[13] = p.y, r.m[14] = p.z, r.m[15] = 1;
  return r;
}

Mat4 Mat4::view(Vec3 eye, Quat q) {
  // Rows: right, up and backward (the view looks down its -z).
  Vec3 right = q.rotate({1, 0, 0}), up = q.rotate({0, 1, 0}), back = q.rotate({0, 0, -1});
  Mat4 r;
  const Vec3 rows[3] = {right, up, back};
  for (int i = 0; i < 3; ++i) {
    r.at(i, 0) = rows[i].x;
    r.at(i, 1) = rows[i].y;
    r.at(i, 2) = rows[i].z;
    // Moves the eye to the origin: the offset is measured along the rotated axes, since
    // translation comes before rotation here.
    r.at(i, 3) = -dot(rows[i], eye);
  }
  return r;
}

Mat4 Mat4::perspective(float fovY, float aspect, float n, float f) {
  float t = 1.0f / std::tan(fovY * kDegToRad * 0.5f);
  Mat4 r;
  // A new Mat4 is the identity, and a 1 left at (3, 3) would spoil w, which must be exactly -z.
  for (float& v : r.m) v = 0;
  r.at(0, 0) = t / aspect;
  r.at(1, 1) = t;
  // With the next entry this maps z = -n to -1 and z = -f to +1 after the divide by w; n and f
  // must differ.
  r.at(2, 2) = (f + n) / (n - f);
  r.at(2, 3) = 2 * f * n / (n - f);
  r.at(3, 2) = -1;
  return r;
}

Mat4 Mat4::orthographic(float l, float rt, float b, float t, float n, float f) {
  Mat4 r;
  r.at(0, 0) = 2 / (rt - l);
  r.at(1, 1) = 2 / (t - b);
  r.at(2, 2) = -2 / (f - n);
  r.at(0, 3) = -(rt + l) / (rt - l);
  r.at(1, 3) = -(t + b) / (t - b);
  r.at(2, 3) = -(f + n) / (f - n);
  return r;
}

Vec3 Mat4::transformPoint(Vec3 p) const {
  return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
          m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
          m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

Vec3 Mat4::transformVector(Vec3 v) const {
  return {m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
          m[2] * v.x + m[6] * v.y + m[10] * v.z};
}

void Mat4::transform4(Vec3 p, float out[4]) const {
  for (int i = 0; i < 4; ++i) out[i] = m[i] * p.x + m[4 + i] * p.y + m[8 + i] * p.z + m[12 + i];
}

Mat4 Mat4::affineInverse() const {
  // Columns are rotated axes times scale: invert each column's length squared.
  Mat4 r;
  for (int c = 0; c < 3; ++c) {
    Vec3 axis{m[c * 4], m[c * 4 + 1], m[c * 4 + 2]};
    float l2 = dot(axis, axis);
    // With scale 2 the column's squared length is 4, so the row becomes the unit axis times 2 / 4,
    // undoing the scale. An axis scaled to zero gives a zero row instead of a division by zero.
    float k = l2 > 0 ? 1 / l2 : 0;
    r.at(c, 0) = axis.x * k;
    r.at(c, 1) = axis.y * k;
    r.at(c, 2) = axis.z * k;
  }
  for (int row = 0; row < 3; ++row)
    r.at(row, 3) = -(r.at(row, 0) * m[12] + r.at(row, 1) * m[13] + r.at(row, 2) * m[14]);
  r.at(3, 0) = r.at(3, 1) = r.at(3, 2) = 0;
  r.at(3, 3) = 1;
  return r;
}

Mat4 operator*(const Mat4& a, const Mat4& b) {
  Mat4 r;
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a.at(row, k) * b.at(k, c);
      r.at(row, c) = s;
    }
  return r;
}

Quat slerp(Quat a, Quat b, float t) {
  float d = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
  // q and -q are the same rotation; flipping one takes the shorter way round and keeps the blend
  // of two unit quaternions away from zero length.
  if (d < 0) {
    b = {-b.w, -b.x, -b.y, -b.z};
    d = -d;
  }
  // Steps between physics ticks are small: a normalised blend is exact enough.
  Quat r{a.w + (b.w - a.w) * t, a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t,
         a.z + (b.z - a.z) * t};
  float l = std::sqrt(r.w * r.w + r.x * r.x + r.y * r.y + r.z * r.z);
  if (l <= 0) return a;
  return {r.w / l, r.x / l, r.y / l, r.z / l};
}

Vec3 lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }

Vec3 normalized(Vec3 v) {
  float l = v.length();
  // A zero vector has no direction, so up is returned rather than NaNs.
  return l > 0 ? v * (1 / l) : Vec3{0, 1, 0};
}

}  // namespace engine
