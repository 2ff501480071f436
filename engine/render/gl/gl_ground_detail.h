#pragma once

#include <cstdint>
#include <vector>

#include "engine/render/gl/gl_objects.h"

namespace engine {

// Texels a cell of each octave spans: the coarse one, then the fine one.
inline constexpr int kGrainCellTexels[2] = {16, 4};

// The ground's fine grain: two octaves of tiling value noise around 0.5, made in
// code, `size` x `size` (a power of two) pairs of bytes: the coarse octave first, the
// fine one second.
std::vector<uint8_t> makeGroundGrain(int size);

// The grain as a repeating texture, filtered but without mipmaps: the world shader
// fades each octave out as its cells shrink towards a pixel, which is what keeps it
// from glittering far away (llvmpipe reads a mipmapped texture at about twice the
// cost of a plain one, and the ground reads the grain on every pixel it draws).
GlTexture makeGroundGrainTexture(int size);

}  // namespace engine
