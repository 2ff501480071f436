#pragma once

#include "engine/render/gl/gl_objects.h"

namespace engine {

// A multisampled colour and depth target the world is drawn into, resolved into the
// frame's own framebuffer afterwards: smooth edges on any context (GL 3.3 and GLES 3
// both promise 4 samples), the offscreen and browser ones included, switched on and
// off between frames without a new window.
class GlMultisampleTarget {
 public:
  // (Re)made at this size when it differs; false when the driver refuses it.
  bool ensure(int width, int height, int samples, bool gles);
  explicit operator bool() const { return static_cast<bool>(framebuffer_); }
  int samples() const { return samples_; }
  void release();

  void bind() const;
  // Averages the samples into `framebuffer` (bound for drawing afterwards).
  void resolve(GLuint framebuffer) const;

 private:
  GlFramebuffer framebuffer_, single_;
  GlRenderbuffer colour_, depth_, singleColour_;
  int width_ = 0, height_ = 0, samples_ = 0;
  bool gles_ = false;
};

}  // namespace engine
