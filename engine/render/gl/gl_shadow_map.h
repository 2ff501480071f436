#pragma once

#include <cstdint>
#include <vector>

#include "engine/math/vec.h"
#include "engine/render/camera_view.h"
#include "engine/render/gl/gl_objects.h"
#include "engine/render/render_math.h"

namespace engine {

class Log;

// The part of the world the sun's depth map covers: a square seen from the sun,
// around the ground just ahead of the camera (where the eye sees most detail).
// Its centre moves in steps of whole texels, so that a moving camera does not make
// the shadows' edges crawl, and so that what never moves can be kept in the map
// from one step to the next. The shadows fade out towards the edge of a smaller
// square that follows the camera smoothly (within the map wherever the step has
// left it).
struct ShadowBox {
  Mat4 lightViewProjection;  // world to the depth pass's clip space
  Mat4 lookup;               // world to map coordinates, all three 0..1 inside
  Vec3 axisX{}, axisY{}, sun{};
  float centerX = 0, centerY = 0, centerZ = 0;  // along axisX, axisY, sun
  float halfSize = 0, halfDepth = 0;            // m
  float texel = 0;                              // m per texel
  // The fading square, in map coordinates: its centre and, times the distance from
  // it, what reaches 1 at its edge.
  Vec2 fadeCenter{0.5f, 0.5f};
  float fadeScale = 2;

  // Whether the map covers the same world as `other`'s did (what it kept still stands).
  bool sameAs(const ShadowBox& other) const;

  // Whether a sphere can throw a shadow into the box (or lie in it).
  bool reaches(Vec3 center, float radius) const;
  // Whether a sphere, or an axis-aligned box, can be shaded by the map: what lies
  // wholly beside it, seen from the sun, is lit all over.
  bool receives(Vec3 center, float radius) const;
  bool receives(Vec3 lo, Vec3 hi) const;
};

// `halfSize` metres each side of a point `ahead` metres in front of the eye, on a
// `mapSize` texels square map, moving in steps of `step` metres (at least a texel);
// the sun points towards the sun. The shadows fade out `step` metres inside.
ShadowBox fitShadowBox(const CameraView& view, Vec3 sun, int mapSize, float halfSize = 45,
                       float ahead = 30, float step = 0);

// Which copies that never move the kept layer of the map holds, so that each is drawn
// into it once while the box stays where it is. Copies are known by their mesh and
// world matrix; a copy that leaves the view stays in the layer, as its shadow does.
class KeptCasters {
 public:
  // Empties the list (the layer is to be cleared) when the box is not the one it was
  // drawn for, or the scene's meshes or ground are others; true then.
  bool startFrame(const ShadowBox& box, uint64_t scene);
  // Whether the copy still has to be drawn into the layer; from now on it is in it.
  bool add(int mesh, int part, const Mat4& world);
  size_t size() const { return kept_.size() + added_.size(); }

 private:
  bool started_ = false;
  ShadowBox box_;
  uint64_t scene_ = 0;
  std::vector<uint64_t> kept_;   // sorted
  std::vector<uint64_t> added_;  // this frame's, merged into kept_ at the next start
};

// A rectangle of the map's texels, x0 and y0 in, x1 and y1 out; empty when x1 <= x0.
struct TexelRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  // Grown to hold a sphere seen from the sun (what it may write into the map).
  void add(const ShadowBox& box, int mapSize, Vec3 center, float radius);
};

// The depth map itself: a depth texture read with hardware comparison, and its
// framebuffer; beside it the kept layer, the depth of what never moves, which the
// map is a copy of before what moves is drawn over it. Each frame only the part
// where the vehicles were is copied back (on llvmpipe a copy of memory, a few rows
// of it, against drawing every tree again). Outside it (the shaders fade to the edge) everything is lit.
class GlShadowMap {
 public:
  // False, with a line in the log, when the driver cannot render to it.
  bool create(int size, Log& log);
  explicit operator bool() const { return static_cast<bool>(map_) && static_cast<bool>(kept_); }
  int size() const { return map_.width(); }
  GLuint texture() const { return map_.texture(); }

  // Binds the kept layer's framebuffer, cleared when asked, with the casters' bias.
  void beginKept(bool clear) const;
  // Copies `restore` of the kept layer into the map (where what moves was drawn over
  // it last) and binds the map's framebuffer, with the bias.
  void beginMap(const TexelRect& restore) const;
  // Back to `framebuffer` at `width` x `height`, the bias off.
  void end(GLuint framebuffer, int width, int height) const;

 private:
  void bind(const GlRenderTarget& target) const;
  GlRenderTarget map_, kept_;
};

}  // namespace engine
