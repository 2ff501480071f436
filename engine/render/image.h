#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace engine {

// An RGBA picture, 8 bits a channel, rows top first. Screenshots, the map, icons,
// rasterised text and the minimap all travel as one of these.
struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4

  Image() = default;
  Image(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4, 0) {}
  bool empty() const { return width <= 0 || height <= 0; }
  uint8_t* at(int x, int y) { return rgba.data() + (static_cast<size_t>(y) * width + x) * 4; }
  const uint8_t* at(int x, int y) const {
    return rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
  }
};

// Writes the image as a PNG. Returns false with the reason in `error`; the file is
// written whole or not at all, and never through a link or over a special file (see
// engine/files/safe_file.h).
[[nodiscard]] bool writePng(const Image& image, const std::filesystem::path& file,
                            std::string* error = nullptr);
// Reads a PNG written by writePng (8-bit RGBA, not interlaced); for tests and tools.
[[nodiscard]] bool readPng(const std::filesystem::path& file, Image& out,
                           std::string* error = nullptr);

}  // namespace engine
