#pragma once

#include "engine/math/vec.h"
#include "engine/render/camera_view.h"
#include "engine/render/gl/gl_objects.h"
#include "engine/render/render_math.h"

namespace engine {

class Log;

// The part of the world the sun's depth map covers: a square seen from the sun,
// around the ground just ahead of the camera (where the eye sees most detail).
// Its centre moves in whole texels of the map, so that a moving camera does not make
// the shadows' edges crawl.
struct ShadowBox {
  Mat4 lightViewProjection;  // world to the depth pass's clip space
  Mat4 lookup;               // world to map coordinates, all three 0..1 inside
  Vec3 axisX{}, axisY{}, sun{};
  float centerX = 0, centerY = 0, centerZ = 0;  // along axisX, axisY, sun
  float halfSize = 0, halfDepth = 0;            // m
  float texel = 0;                              // m per texel

  // Whether a sphere can throw a shadow into the box (or lie in it).
  bool reaches(Vec3 center, float radius) const;
  // Whether a sphere, or an axis-aligned box, can be shaded by the map: what lies
  // wholly beside it, seen from the sun, is lit all over.
  bool receives(Vec3 center, float radius) const;
  bool receives(Vec3 lo, Vec3 hi) const;
};

// `halfSize` metres each side of a point `ahead` metres in front of the eye, on a
// `mapSize` texels square map; the sun points towards the sun.
ShadowBox fitShadowBox(const CameraView& view, Vec3 sun, int mapSize, float halfSize = 45,
                       float ahead = 30);

// The depth map itself: a depth texture read with hardware comparison, and its
// framebuffer. Outside it (the shaders fade to the edge) everything is lit.
class GlShadowMap {
 public:
  // False, with a line in the log, when the driver cannot render to it.
  bool create(int size, Log& log);
  explicit operator bool() const { return static_cast<bool>(map_); }
  int size() const { return map_.width(); }
  GLuint texture() const { return map_.texture(); }

  // Binds the map's framebuffer, cleared, with the casters' slope bias.
  void begin() const;
  // Back to `framebuffer` at `width` x `height`, the bias off.
  void end(GLuint framebuffer, int width, int height) const;

 private:
  GlRenderTarget map_;
};

}  // namespace engine
