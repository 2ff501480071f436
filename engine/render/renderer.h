#pragma once

#include "engine/render/draw_list_2d.h"
#include "engine/render/image.h"

namespace engine {

class Engine;

// Draws a frame of the running scene into the current framebuffer: the 3D world seen
// by the scene's camera, then the 2D overlay on top. A backend (render/gl) needs a
// current context of its kind; nothing here knows of GL or of windows.
class Renderer {
 public:
  virtual ~Renderer() = default;
  // `alpha` is how far real time has gone into the next fixed physics step (0..1),
  // for interpolating bodies between steps.
  virtual void drawFrame(Engine& engine, int width, int height, float alpha,
                         const DrawList2D& overlay, const TextureSet& textures) = 0;
  // The frame just drawn, read back before the swap. False when nothing was drawn.
  [[nodiscard]] virtual bool readFrame(Image& out) = 0;
};

}  // namespace engine
