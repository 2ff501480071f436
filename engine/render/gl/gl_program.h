#pragma once

#include <string>

#include "engine/render/gl/gl_objects.h"

namespace engine {

class Log;

// A program from a vertex and a fragment shader, each after `header` (the version
// line and the variant's defines). Empty, with the compiler's words logged, when
// either does not compile or they do not link.
GlProgram linkProgram(const char* vertex, const char* fragment, const std::string& header,
                      Log& log);

}  // namespace engine
