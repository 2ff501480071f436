#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/render/draw_list_2d.h"
#include "engine/render/font.h"

namespace engine::ui {

// The rasterised lines of one text mesh. The pictures are remade only when the
// text or its pixel height changes (the countdown: once a second), each into the
// texture it had before, so a steady text costs a string comparison per frame.
class TextCache {
 public:
  struct Line {
    TextureId texture = 0;
    int width = 0, height = 0;  // pixels of its picture
  };

  // Lines of `text` at `pixelHeight`, wrapped at `wrapPixels` (0: one line per
  // "\n"). Empty without a font (headless).
  const std::vector<Line>& lines(FontRasterizer* font, TextureSet& textures, std::string_view text,
                                 int pixelHeight, float wrapPixels);
  // Gives its pictures back to `textures` (their owner goes with its scene).
  void release(TextureSet& textures);

 private:
  std::string source_;
  int pixelHeight_ = -1;
  float wrap_ = -1;
  std::vector<Line> lines_;
  std::vector<TextureId> owned_;  // kept across changes and reused
  std::vector<std::string> parts_;  // the wrapped lines, their room kept for the next text
};

// Greedy word wrap by an estimate of the glyphs' width (about half the height), so
// that a line never has to be measured by rasterising it.
std::vector<std::string> wrapText(std::string_view text, int pixelHeight, float wrapPixels);
// The same into the first `used` strings of `lines`, reusing their storage.
void wrapText(std::string_view text, int pixelHeight, float wrapPixels,
              std::vector<std::string>& lines, size_t& used);

}  // namespace engine::ui
