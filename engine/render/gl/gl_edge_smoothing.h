#pragma once

#include <string>

#include "engine/render/gl/gl_objects.h"

namespace engine {

class Log;

// Smooth edges as a pass over the finished picture, for rasterisers that shade every
// sample (llvmpipe: four samples cost two and a half times the frame): the world is
// drawn into a texture, then each pixel on a contrast edge is blended along the
// edge's direction from a few taps of it (the classic fast approximate method).
class GlEdgeSmoothing {
 public:
  bool init(const std::string& header, Log& log);
  // (Re)made at this size when it differs; false when the driver refuses it.
  bool ensure(int width, int height);
  explicit operator bool() const { return static_cast<bool>(framebuffer_); }
  void release();

  void bind() const;
  // Draws the smoothed picture into `framebuffer` (bound afterwards).
  void apply(GLuint framebuffer, GLuint emptyVertexArray) const;

 private:
  GlProgram program_;
  GLint texel_ = -1, frame_ = -1;
  GlFramebuffer framebuffer_;
  GlTexture colour_;
  GlRenderbuffer depth_;
  int width_ = 0, height_ = 0;
};

}  // namespace engine
