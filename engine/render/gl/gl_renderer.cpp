#include "engine/render/gl/gl_renderer.h"

#include <epoxy/gl.h>

namespace engine {

std::unique_ptr<Renderer> createGlRenderer(Log&) { return nullptr; }

}  // namespace engine
