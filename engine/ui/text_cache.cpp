/*
 * Turns a text into rasterised lines, each with its own texture. The second overload of wrapText
 * splits the text into strings, and TextCache::lines rasterises those into textures it took from
 * the TextureSet earlier, adding more only when a text has more lines than before. Whatever was
 * taken stays owned until release hands it back, so release needs the same TextureSet that lines
 * was given.
 */
#include "engine/ui/text_cache.h"

#include <algorithm>
#include <cmath>

namespace engine::ui {

std::vector<std::string> wrapText(std::string_view text, int pixelHeight, float wrapPixels) {
  std::vector<std::string> out;
  size_t used = 0;
  wrapText(text, pixelHeight, wrapPixels, out, used);
  out.resize(used);
  return out;
}

void wrapText(std::string_view text, int pixelHeight, float wrapPixels,
              std::vector<std::string>& lines, size_t& used) {
  used = 0;
  auto next = [&]() -> std::string& {
    if (used == lines.size()) lines.emplace_back();
    std::string& line = lines[used++];
    line.clear();  // keeps its room
    return line;
  };
  // The limit counts bytes, not characters: at height 20 a glyph is taken as 11 pixels, so a wrap
  // of 115 gives 10 bytes a line. It is at least 1, and a wrap of 0 or less means no limit.
  const float glyph = 0.55f * static_cast<float>(std::max(pixelHeight, 1));
  const size_t perLine =
      wrapPixels > 0 ? std::max<size_t>(1, static_cast<size_t>(wrapPixels / glyph)) : SIZE_MAX;
  size_t start = 0;
  // `<=` lets an empty text, or one ending in a newline, still yield a last blank line.
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    std::string_view para = text.substr(start, nl == std::string_view::npos ? nl : nl - start);
    std::string* line = &next();
    size_t i = 0;
    while (i < para.size()) {
      size_t sp = para.find(' ', i);
      std::string_view word = para.substr(i, sp == std::string_view::npos ? sp : sp - i);
      // A word longer than the limit is never split; it gets a line to itself and overruns.
      if (!line->empty() && line->size() + 1 + word.size() > perLine) line = &next();
      if (!line->empty()) *line += ' ';
      *line += word;
      if (sp == std::string_view::npos) break;
      i = sp + 1;
    }
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
}

void TextCache::release(TextureSet& textures) {
  for (TextureId id : owned_) textures.release(id);
  owned_.clear();
  lines_.clear();
  source_.clear();
  // No positive height equals -1, so the next real request rebuilds even for the same text.
  pixelHeight_ = -1;
  wrap_ = -1;
}

const std::vector<TextCache::Line>& TextCache::lines(FontRasterizer* font, TextureSet& textures,
                                                     std::string_view text, int pixelHeight,
                                                     float wrapPixels) {
  if (text == source_ && pixelHeight == pixelHeight_ && wrapPixels == wrap_) return lines_;
  source_.assign(text);
  pixelHeight_ = pixelHeight;
  wrap_ = wrapPixels;
  lines_.clear();
  if (!font || pixelHeight <= 0) return lines_;
  // Line i reuses texture i; a shorter text leaves the surplus textures owned for later.
  auto add = [&](size_t i, std::string_view part) {
    if (i == owned_.size()) owned_.push_back(textures.add(Image()));
    Image* image = textures.edit(owned_[i]);
    Line line;
    if (!part.empty() && font->rasterize(part, pixelHeight, *image) && !image->empty())
      line = {owned_[i], image->width, image->height};
    else
      line.height = pixelHeight;  // a blank line still takes its room
    lines_.push_back(line);
  };
  // One line (the countdown): into the picture it had, with no allocation.
  if (wrapPixels <= 0 && text.find('\n') == std::string_view::npos) {
    add(0, text);
    return lines_;
  }
  size_t count = 0;
  wrapText(text, pixelHeight, wrapPixels, parts_, count);
  for (size_t i = 0; i < count; ++i) add(i, parts_[i]);
  return lines_;
}

}  // namespace engine::ui
