#pragma once

#include <string>

#include "engine/render/gl/gl_objects.h"

namespace engine {

class Log;

// Smooth edges as a pass over the finished picture, for rasterisers that shade every
// sample (llvmpipe: four samples cost two and a half times the frame): the world is
// drawn into a texture, copied out with each pixel on a contrast edge marked, then
// only the marked pixels are blended along the edge's direction from a few taps of
// it (the classic fast approximate method).
class GlEdgeSmoothing {
 public:
  bool init(const std::string& header, Log& log);
  // (Re)made at this size when it differs; false when the driver refuses it or
  // `output` (where apply() draws) has no depth buffer.
  bool ensure(int width, int height, GLuint output);
  explicit operator bool() const { return static_cast<bool>(target_); }
  void release();

  void bind() const;
  // Draws the smoothed picture into `framebuffer` (bound afterwards), whose depth
  // buffer it uses to mark the edges: what depth it held is lost.
  void apply(GLuint framebuffer, GLuint emptyVertexArray) const;
  // What `apply` issues: the mark and the blend, each one triangle over the screen.
  static constexpr int kDraws = 2;

 private:
  GlProgram mark_, blend_;
  GLint markFrame_ = -1, blendFrame_ = -1, blendTexel_ = -1;
  GlRenderTarget target_;
};

}  // namespace engine
