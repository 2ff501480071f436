#pragma once

#include <memory>

#include "engine/render/renderer.h"

namespace engine {

class Log;

struct GlRendererOptions {
  // Off only to compare against (a picture test of every mesh's winding).
  bool cullBackFaces = true;
};

// The OpenGL 3.3 core renderer. Needs a current GL context (3.3 core or GLES 3).
std::unique_ptr<Renderer> createGlRenderer(Log& log, GlRendererOptions options = {});

}  // namespace engine
