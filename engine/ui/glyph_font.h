#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "engine/render/font.h"
#include "engine/render/image.h"

namespace engine::ui {

// A font that draws each character once per pixel height (through the font it wraps)
// and makes every line from those pictures, side by side. The HUD's speed and
// distance change every frame while driving: a changed text then costs copies of
// known glyphs into its picture's storage, not a call into the font library (which
// allocates its surfaces on every call). Glyphs stand at their own widths: a font's
// kerning pairs are not applied. A height met for the first time draws every mark
// numbers are written with, so a count never meets a new glyph once shown.
class GlyphFont final : public FontRasterizer {
 public:
  // `font` may be null (headless): nothing is drawn.
  explicit GlyphFont(FontRasterizer* font) : font_(font) {}

  // The line into `out`, reusing its storage when it is large enough.
  [[nodiscard]] bool rasterize(std::string_view utf8, int pixelHeight, Image& out) override;

  // Glyphs drawn so far (of every height).
  [[nodiscard]] size_t glyphs() const { return glyphs_.size(); }

 private:
  struct Glyph {
    Image image;  // empty when the font drew nothing (a space may be so)
    int advance = 0;
  };
  const Glyph& glyph(std::string_view utf8Char, uint32_t codepoint, int pixelHeight);

  FontRasterizer* font_;
  // By (pixel height << 32 | code point).
  std::unordered_map<uint64_t, Glyph> glyphs_;
  std::unordered_set<int> heights_;  // whose number marks are drawn
};

}  // namespace engine::ui
