/*
 * Computes two octaves of repeating value noise on the CPU and loads them into a two-channel
 * texture. Each byte blends four hashed lattice corners, and wrapping the lattice at the octave's
 * cell count makes opposite edges of the picture meet. Making the bytes needs no GL; making the
 * texture needs a current context.
 */
#include "engine/render/gl/gl_ground_detail.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

float lattice(int x, int y, int period, uint32_t seed) {
  // A C++ remainder keeps the sign of its dividend, so the period is added back: with period 16, x
  // = -1 becomes 15 and x = 16 becomes 0.
  x = (x % period + period) % period, y = (y % period + period) % period;
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<float>((h ^ (h >> 16)) & 0xffff) / 65535.0f;
}

// Smoothly interpolated lattice noise that repeats every `period` cells.
float valueNoise(float x, float y, int period, uint32_t seed) {
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
  // The curve is flat at both ends of a cell, so no crease shows where cells meet: 0.25 becomes
  // 0.15625.
  fx = fx * fx * (3 - 2 * fx), fy = fy * fy * (3 - 2 * fy);
  const float a = lattice(x0, y0, period, seed), b = lattice(x0 + 1, y0, period, seed);
  const float c = lattice(x0, y0 + 1, period, seed), d = lattice(x0 + 1, y0 + 1, period, seed);
  return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

}  // namespace

std::vector<uint8_t> makeGroundGrain(int size) {
  std::vector<uint8_t> out(static_cast<size_t>(size) * static_cast<size_t>(size) * 2);
  // Size 256 gives 16 coarse cells and 64 fine ones; at least one, because lattice() divides by
  // this count.
  const int coarse = std::max(size / kGrainCellTexels[0], 1),
            fine = std::max(size / kGrainCellTexels[1], 1);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float u = static_cast<float>(x) / static_cast<float>(size);
      const float v = static_cast<float>(y) / static_cast<float>(size);
      const float octaves[2] = {valueNoise(u * coarse, v * coarse, coarse, 17u),
                                valueNoise(u * fine, v * fine, fine, 91u)};
      const size_t at =
          (static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)) * 2;
      for (size_t k = 0; k < 2; ++k)
        out[at + k] = static_cast<uint8_t>(std::clamp(octaves[k] * 255.0f + 0.5f, 0.0f, 255.0f));
    }
  return out;
}

GlTexture makeGroundGrainTexture(int size) {
  const std::vector<uint8_t> grain = makeGroundGrain(size);
  GlTexture t = GlTexture::create();
  glBindTexture(GL_TEXTURE_2D, t.id());
  // Rows are tightly packed, and GL's default alignment of 4 would misread an odd size, whose rows
  // are size * 2 bytes.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RG8, size, size, 0, GL_RG, GL_UNSIGNED_BYTE, grain.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  return t;
}

}  // namespace engine
