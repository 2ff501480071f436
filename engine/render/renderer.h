#pragma once

#include "engine/render/frame_view.h"
#include "engine/render/image.h"

namespace engine {

// Draws a frame view into the current framebuffer: the 3D world seen by its camera,
// then its 2D layer on top. A backend (render/gl) needs a current context of its
// kind; it reads only the view and the resources it made from it.
class Renderer {
 public:
  virtual ~Renderer() = default;
  virtual void drawFrame(const FrameView& view) = 0;
  // The frame just drawn, read back before the swap. False when nothing was drawn.
  [[nodiscard]] virtual bool readFrame(Image& out) = 0;
};

}  // namespace engine
