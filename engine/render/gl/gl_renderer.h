#pragma once

#include <memory>

#include "engine/render/renderer.h"

namespace engine {

class Log;

struct GlRendererOptions {
  // Off only to compare against (a picture test of every mesh's winding).
  bool cullBackFaces = true;
  // On only to test it where it would not be chosen: smooth edges by multisampling
  // even on a CPU rasteriser (which otherwise smooths by a pass over the picture).
  bool multisampleAlways = false;
  // Off only to compare against: the sky over the whole screen, not only above the
  // line below which the ground hides it.
  bool clipSky = true;
  // Off only to compare against: on a rasteriser on the CPU the frame goes to its
  // threads in parts (see GlRenderer::drawWorld), drawn while the rest is sent.
  bool flushWhileDrawing = true;
};

// The OpenGL 3.3 core renderer. Needs a current GL context (3.3 core or GLES 3).
std::unique_ptr<Renderer> createGlRenderer(Log& log, GlRendererOptions options = {});

}  // namespace engine
