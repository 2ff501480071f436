#pragma once

#include "engine/render/frame_view.h"
#include "engine/render/image.h"

namespace engine {

// Draws a frame view into the current framebuffer: the 3D world seen by its camera,
// then its 2D layer on top. A backend (render/gl) needs a current context of its
// kind; it reads only the view and the resources it made from it.
// What the last frame sent to the GPU, for benchmarks and tests.
struct RenderStats {
  int drawCalls = 0;
  size_t triangles = 0;       // submitted (before clipping)
  size_t uploadedBytes = 0;   // buffers and textures written this frame
};

class Renderer {
 public:
  virtual ~Renderer() = default;
  virtual void drawFrame(const FrameView& view) = 0;
  // The frame just drawn, read back before the swap. False when nothing was drawn.
  [[nodiscard]] virtual bool readFrame(Image& out) = 0;
  virtual RenderStats lastFrameStats() const = 0;
};

}  // namespace engine
