#pragma once

#include <string_view>

#include "engine/render/image.h"

namespace engine {

// Turns a line of UTF-8 text into white-on-transparent pixels (colour it when drawing).
// The window build's implementation lives with the platform (a TrueType font); headless
// runs have none.
class FontRasterizer {
 public:
  virtual ~FontRasterizer() = default;
  [[nodiscard]] virtual bool rasterize(std::string_view utf8, int pixelHeight, Image& out) = 0;
};

}  // namespace engine
