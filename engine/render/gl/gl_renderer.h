#pragma once

#include <memory>

#include "engine/render/renderer.h"

namespace engine {

class Log;

// The OpenGL 3.3 core renderer. Needs a current GL context (3.3 core or GLES 3).
std::unique_ptr<Renderer> createGlRenderer(Log& log);

}  // namespace engine
