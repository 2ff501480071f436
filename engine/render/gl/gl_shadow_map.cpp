#include "engine/render/gl/gl_shadow_map.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/log/log.h"

namespace engine {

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
  const Vec3 c = (lo + hi) * 0.5f, h = (hi - lo) * 0.5f;
  auto extent = [h](Vec3 a) { return std::abs(a.x) * h.x + std::abs(a.y) * h.y + std::abs(a.z) * h.z; };
  const float reach = halfSize + 2 * texel;
  return std::abs(dot(c, axisX) - centerX) < reach + extent(axisX) &&
         std::abs(dot(c, axisY) - centerY) < reach + extent(axisY);
}

bool ShadowBox::sameAs(const ShadowBox& o) const {
  return centerX == o.centerX && centerY == o.centerY && centerZ == o.centerZ &&
         halfSize == o.halfSize && halfDepth == o.halfDepth && texel == o.texel && sun.x == o.sun.x &&
         sun.y == o.sun.y && sun.z == o.sun.z;
}

ShadowBox fitShadowBox(const CameraView& view, Vec3 sun, int mapSize, float halfSize, float ahead,
                       float step) {
  ShadowBox b;
  b.sun = normalized(sun);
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
  const float stride = std::max(std::round(step / b.texel), 1.0f) * b.texel;
  const float x = dot(center, b.axisX), y = dot(center, b.axisY);
  b.centerX = std::round(x / stride) * stride;
  b.centerY = std::round(y / stride) * stride;
  b.centerZ = std::round(dot(center, b.sun) / stride) * stride;
  const float fadeHalf = step > 0 ? halfSize - stride : halfSize;
  b.fadeCenter = {0.5f + (x - b.centerX) / (2 * halfSize), 0.5f + (y - b.centerY) / (2 * halfSize)};
  b.fadeScale = 2 * halfSize / fadeHalf;
  Mat4& m = b.lightViewProjection;
  m = Mat4::identity();
  const float s = 1 / halfSize, d = 1 / b.halfDepth;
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

bool KeptCasters::startFrame(const ShadowBox& box, uint64_t scene) {
  if (started_ && scene == scene_ && box.sameAs(box_)) {
    if (!added_.empty()) {
      const size_t middle = kept_.size();
      kept_.insert(kept_.end(), added_.begin(), added_.end());
      std::inplace_merge(kept_.begin(), kept_.begin() + static_cast<std::ptrdiff_t>(middle), kept_.end());
      added_.clear();
    }
    return false;
  }
  started_ = true;
  box_ = box;
  scene_ = scene;
  kept_.clear();
  added_.clear();
  return true;
}

bool KeptCasters::add(int mesh, int part, const Mat4& world) {
  // FNV-1a over the mesh and the matrix's bits.
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](uint32_t v) {
    for (int k = 0; k < 4; ++k) h = (h ^ ((v >> (8 * k)) & 0xff)) * 1099511628211ull;
  };
  mix(static_cast<uint32_t>(mesh));
  mix(static_cast<uint32_t>(part));
  for (float f : world.m) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    mix(bits);
  }
  if (std::binary_search(kept_.begin(), kept_.end(), h)) return false;
  // This frame's few are looked through; a copy twice in one view is drawn once.
  const auto at = std::lower_bound(added_.begin(), added_.end(), h);
  if (at != added_.end() && *at == h) return false;
  added_.insert(at, h);
  return true;
}

bool GlShadowMap::create(int size, Log& log) {
  GLenum status = 0;
  map_ = GlRenderTarget::create(GlRenderTarget::Kind::DepthMap, size, size, &status);
  if (map_) kept_ = GlRenderTarget::create(GlRenderTarget::Kind::DepthMap, size, size, &status);
  if (!map_ || !kept_) {
    map_ = {};
    kept_ = {};
    log.error("renderer: the shadow map cannot be drawn to (status " + std::to_string(status) +
              "); the sun casts blob shadows instead");
    return false;
  }
  return true;
}

void GlShadowMap::beginKept(bool clear) const {
  bind(kept_);
  if (clear) glClear(GL_DEPTH_BUFFER_BIT);
}

void TexelRect::add(const ShadowBox& box, int mapSize, Vec3 center, float radius) {
  // A texel more each side: the rasteriser's rounding.
  const float size = static_cast<float>(mapSize), r = radius / box.texel + 1;
  const float u = ((dot(center, box.axisX) - box.centerX) / (2 * box.halfSize) + 0.5f) * size;
  const float v = ((dot(center, box.axisY) - box.centerY) / (2 * box.halfSize) + 0.5f) * size;
  const int lx = std::clamp(static_cast<int>(std::floor(u - r)), 0, mapSize);
  const int hx = std::clamp(static_cast<int>(std::ceil(u + r)), 0, mapSize);
  const int ly = std::clamp(static_cast<int>(std::floor(v - r)), 0, mapSize);
  const int hy = std::clamp(static_cast<int>(std::ceil(v + r)), 0, mapSize);
  if (hx <= lx || hy <= ly) return;
  if (empty()) {
    *this = {lx, ly, hx, hy};
    return;
  }
  x0 = std::min(x0, lx), y0 = std::min(y0, ly), x1 = std::max(x1, hx), y1 = std::max(y1, hy);
}

void GlShadowMap::beginMap(const TexelRect& restore) const {
  if (!restore.empty()) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, kept_.framebuffer());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, map_.framebuffer());
    glBlitFramebuffer(restore.x0, restore.y0, restore.x1, restore.y1, restore.x0, restore.y0,
                      restore.x1, restore.y1, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
  }
  bind(map_);
}

void GlShadowMap::bind(const GlRenderTarget& target) const {
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
  glViewport(0, 0, target.width(), target.height());
  glDepthMask(GL_TRUE);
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
