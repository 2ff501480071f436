#pragma once

#include "engine/render/draw_list_2d.h"

namespace engine::ui {

// Draws a 2D draw list into an image on the CPU, as the GL backend would (textures
// sampled nearest, multiplied by the quad's colour, blended over): for tests and
// for pictures of the screens where no GL context exists. Slow; never per frame.
void rasterizeOverlay(const DrawList2D& list, const TextureSet& textures, Image& target);

}  // namespace engine::ui
