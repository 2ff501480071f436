/*
 * Fits a square box, seen from the sun, around the ground ahead of the camera, and sets up the
 * depth pass that fills a map of it. fitShadowBox works out the axes, centre and matrices, and the
 * box's tests measure spheres and boxes against those same values. Casters are drawn between begin
 * and end, once create has succeeded.
 */
#include "engine/render/gl/gl_shadow_map.h"

#include <cmath>
#include <string>

#include "engine/log/log.h"

namespace engine {

// Each axis is tested alone with r added, so a sphere just off a corner may still pass, but none
// that touches the box is missed.
bool ShadowBox::reaches(Vec3 c, float r) const {
  const float x = dot(c, axisX) - centerX, y = dot(c, axisY) - centerY, z = dot(c, sun) - centerZ;
  return std::abs(x) < halfSize + r && std::abs(y) < halfSize + r && std::abs(z) < halfDepth + r;
}

bool ShadowBox::receives(Vec3 c, float r) const {
  // Two texels more: the shaders look the map up a little off the surface.
  const float reach = halfSize + r + 2 * texel;
  return std::abs(dot(c, axisX) - centerX) < reach && std::abs(dot(c, axisY) - centerY) < reach;
}

bool ShadowBox::receives(Vec3 lo, Vec3 hi) const {
  // extent is the box's half-width along a light axis: h of (1, 2, 3) on axis (0.6, 0, 0.8) gives
  // 0.6 + 2.4 = 3.
  const Vec3 c = (lo + hi) * 0.5f, h = (hi - lo) * 0.5f;
  auto extent = [h](Vec3 a) { return std::abs(a.x) * h.x + std::abs(a.y) * h.y + std::abs(a.z) * h.z; };
  const float reach = halfSize + 2 * texel;
  return std::abs(dot(c, axisX) - centerX) < reach + extent(axisX) &&
         std::abs(dot(c, axisY) - centerY) < reach + extent(axisY);
}

ShadowBox fitShadowBox(const CameraView& view, Vec3 sun, int mapSize, float halfSize, float ahead) {
  ShadowBox b;
  b.sun = normalized(sun);
  // With the sun almost along y, a cross product with y would shrink towards zero and leave axisX
  // without a direction.
  const Vec3 up = std::abs(b.sun.y) > 0.99f ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
  b.axisX = normalized(cross(up, b.sun));
  b.axisY = cross(b.sun, b.axisX);
  Vec3 forward = view.forward();
  forward.y = 0;
  forward = forward.length() > 1e-3f ? normalized(forward) : Vec3{0, 0, 1};
  const Vec3 center = view.eye + forward * ahead - Vec3{0, 8, 0};
  b.halfSize = halfSize;
  // Deep towards the sun: a tall caster far up the slope still lands in it.
  b.halfDepth = halfSize + 150;
  b.texel = 2 * halfSize / static_cast<float>(mapSize);
  // Snaps to whole texels: with texels of 0.09 m, 10 m becomes 111 texels, or 9.99 m. Depth needs
  // no snapping, as it moves no texel sideways.
  b.centerX = std::round(dot(center, b.axisX) / b.texel) * b.texel;
  b.centerY = std::round(dot(center, b.axisY) / b.texel) * b.texel;
  b.centerZ = dot(center, b.sun);
  Mat4& m = b.lightViewProjection;
  m = Mat4::identity();
  const float s = 1 / halfSize, d = 1 / b.halfDepth;
  // The sun's row is negated so that what lies nearer the sun gets the smaller depth and wins the
  // GL_LEQUAL test.
  const Vec3 rows[3] = {b.axisX * s, b.axisY * s, b.sun * -d};
  const float offsets[3] = {-b.centerX * s, -b.centerY * s, b.centerZ * d};
  for (int r = 0; r < 3; ++r) {
    m.at(r, 0) = rows[r].x, m.at(r, 1) = rows[r].y, m.at(r, 2) = rows[r].z;
    m.at(r, 3) = offsets[r];
  }
  Mat4 bias = Mat4::trs({0.5f, 0.5f, 0.5f}, {}, {0.5f, 0.5f, 0.5f});
  b.lookup = bias * m;
  return b;
}

bool GlShadowMap::create(int size, Log& log) {
  GLenum status = 0;
  map_ = GlRenderTarget::create(GlRenderTarget::Kind::DepthMap, size, size, &status);
  if (!map_) {
    log.error("renderer: the shadow map cannot be drawn to (status " + std::to_string(status) +
              "); the sun casts blob shadows instead");
    return false;
  }
  return true;
}

void GlShadowMap::begin() const {
  glBindFramebuffer(GL_FRAMEBUFFER, map_.framebuffer());
  glViewport(0, 0, map_.width(), map_.height());
  // glClear obeys the depth mask: with it off, the old depths would stay.
  glDepthMask(GL_TRUE);
  glClear(GL_DEPTH_BUFFER_BIT);
  // Without the test nothing is written.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_BLEND);
  // Slope-scaled: a face seen edge-on by the sun moves back the most.
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(2.0f, 4.0f);
}

void GlShadowMap::end(GLuint framebuffer, int width, int height) const {
  glDisable(GL_POLYGON_OFFSET_FILL);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glViewport(0, 0, width, height);
}

}  // namespace engine
