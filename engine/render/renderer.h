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
  size_t shadowCasters = 0;   // copies drawn into the sun's depth map
  int multisamples = 0;       // samples per pixel of the world; 0 when not multisampled
  bool smoothEdges = false;   // multisampled, or smoothed by a pass over the picture
  int flushes = 0;            // times the frame so far was handed to the GL to draw
};

class Renderer {
 public:
  virtual ~Renderer() = default;
  virtual void drawFrame(const FrameView& view) = 0;
  // The frame just drawn, read back before the swap. False when nothing was drawn.
  [[nodiscard]] virtual bool readFrame(Image& out) = 0;
  virtual RenderStats lastFrameStats() const = 0;
  // The player's smooth-edges setting, from the next frame on (a "low" view never
  // smooths).
  virtual void setAntialiasing(bool /*on*/) {}
  // Whether smooth edges cost little here (a GPU, not a rasteriser on the CPU): the
  // setting's default when the player has not chosen.
  [[nodiscard]] virtual bool antialiasingIsCheap() const { return false; }
  // Whether "high" graphics keep a playable frame rate here: the graphics setting's
  // default when the player has not chosen.
  [[nodiscard]] virtual bool highGraphicsIsFast() const { return true; }
};

}  // namespace engine
