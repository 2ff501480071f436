#pragma once

#include <cstdint>
#include <vector>

#include "engine/render/gl/gl_objects.h"

namespace engine {

// The ground's fine grain: a tiling value noise of two octaves around 0.5, made in
// code, `size` x `size` (a power of two) single-channel bytes.
std::vector<uint8_t> makeGroundGrain(int size);

// The grain as a repeating, mipmapped texture, so that it neither swims up close nor
// glitters far away. Not anisotropic: llvmpipe's anisotropic filter took the frame
// from 89 to 5 fps, and the grain has faded out where it would show.
GlTexture makeGroundGrainTexture(int size);

}  // namespace engine
