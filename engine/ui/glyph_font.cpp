#include "engine/ui/glyph_font.h"

#include <algorithm>
#include <cstring>

namespace engine::ui {
namespace {

// The length of the UTF-8 sequence starting with `lead`, and its code point; a byte
// that starts no sequence counts as one character of its own.
size_t decode(std::string_view s, size_t at, uint32_t& codepoint) {
  const auto lead = static_cast<uint8_t>(s[at]);
  const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3
                                                              : (lead >> 3) == 0x1E ? 4 : 1;
  if (at + length > s.size()) {
    codepoint = lead;
    return 1;
  }
  codepoint = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) codepoint = codepoint << 6 | (static_cast<uint8_t>(s[at + i]) & 0x3F);
  return length;
}

// What numbers are written with: a height met for the first time draws them all at
// once, so that a count shown at it (speed, distance, time) never meets a new glyph
// frames later, when each would cost the font library's allocations mid-drive.
constexpr std::string_view kNumberMarks = "0123456789.,:-+%/ ";

}  // namespace

const GlyphFont::Glyph& GlyphFont::glyph(std::string_view utf8Char, uint32_t codepoint,
                                         int pixelHeight) {
  const uint64_t key = static_cast<uint64_t>(pixelHeight) << 32 | codepoint;
  if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
  if (heights_.insert(pixelHeight).second)
    for (char mark : kNumberMarks) glyph(std::string_view(&mark, 1), static_cast<uint8_t>(mark), pixelHeight);
  if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
  Glyph g;
  if (!font_->rasterize(utf8Char, pixelHeight, g.image) || g.image.empty()) g.image = Image();
  // A blank the font draws nothing for still moves the pen by about a third of the height.
  g.advance = g.image.empty() ? std::max(1, pixelHeight / 3) : g.image.width;
  return glyphs_.emplace(key, std::move(g)).first->second;
}

bool GlyphFont::rasterize(std::string_view utf8, int pixelHeight, Image& out) {
  if (!font_ || pixelHeight <= 0 || utf8.empty()) return false;
  int width = 0, height = 0, widest = 0;
  bool drawn = false;
  for (size_t at = 0; at < utf8.size();) {
    uint32_t cp = 0;
    const size_t n = decode(utf8, at, cp);
    const Glyph& g = glyph(utf8.substr(at, n), cp, pixelHeight);
    width += g.advance;
    widest = std::max(widest, g.advance);
    height = std::max(height, g.image.height);
    drawn = drawn || !g.image.empty();
    at += n;
  }
  if (!drawn) return false;
  out.width = width;
  out.height = height;
  // Room to spare when it grows (half again, or four more of its widest glyphs), so
  // that a count gaining digits finds it.
  const size_t bytes = static_cast<size_t>(width) * height * 4;
  const size_t fourGlyphs = static_cast<size_t>(widest) * height * 4 * 4;
  if (bytes > out.rgba.capacity()) out.rgba.reserve(bytes + std::max(bytes / 2, fourGlyphs));
  out.rgba.assign(bytes, 0);  // keeps its capacity
  int x = 0;
  for (size_t at = 0; at < utf8.size();) {
    uint32_t cp = 0;
    const size_t n = decode(utf8, at, cp);
    const Glyph& g = glyph(utf8.substr(at, n), cp, pixelHeight);
    const size_t rowBytes = static_cast<size_t>(g.image.width) * 4;
    for (int y = 0; y < g.image.height; ++y)
      std::memcpy(out.rgba.data() + (static_cast<size_t>(y) * width + x) * 4,
                  g.image.rgba.data() + y * rowBytes, rowBytes);
    x += g.advance;
    at += n;
  }
  return true;
}

}  // namespace engine::ui
