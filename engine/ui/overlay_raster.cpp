/*
 * Paints a quad list into an image in list order, so later quads cover earlier ones. For each quad
 * it walks the pixels of a box large enough for any rotation, turns each pixel centre back into
 * the quad's unrotated frame, drops those outside, then samples and blends the rest.
 */
#include "engine/ui/overlay_raster.h"

#include <algorithm>
#include <cmath>

namespace engine::ui {

void rasterizeOverlay(const DrawList2D& list, const TextureSet& textures, Image& target) {
  for (const Quad2D& q : list.quads) {
    const Image* tex = q.texture ? textures.image(q.texture) : nullptr;
    // Texture 0 means a plain coloured quad; one that names a texture without pixels is skipped,
    // not drawn as a solid block.
    if (q.texture && (!tex || tex->empty())) continue;
    const float cx = (q.x0 + q.x1) / 2, cy = (q.y0 + q.y1) / 2;
    const float hw = (q.x1 - q.x0) / 2, hh = (q.y1 - q.y0) / 2;
    if (hw <= 0 || hh <= 0) continue;
    const float a = q.rotation * 0.01745329f, c = std::cos(a), s = std::sin(a);
    const float reach = std::hypot(hw, hh);
    int x0 = std::max(0, static_cast<int>(cx - reach)),
        x1 = std::min(target.width, static_cast<int>(cx + reach) + 1);
    int y0 = std::max(0, static_cast<int>(cy - reach)),
        y1 = std::min(target.height, static_cast<int>(cy + reach) + 1);
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        // Back into the quad's own frame (it was turned clockwise by `rotation`).
        float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
        // At 90 degrees c is 0 and s is 1, so a pixel 5 below the centre gets lx = 5: the quad's
        // right side now points down.
        float lx = dx * c + dy * s, ly = -dx * s + dy * c;
        if (std::abs(lx) > hw || std::abs(ly) > hh) continue;
        float u = q.u0 + (lx / hw + 1) / 2 * (q.u1 - q.u0);
        float v = q.v0 + (ly / hh + 1) / 2 * (q.v1 - q.v0);
        float src[4] = {q.color.r, q.color.g, q.color.b, q.color.a};
        if (tex) {
          // u = 1 would give tx = width, so the clamp keeps the sample on the last column.
          int tx = std::clamp(static_cast<int>(u * tex->width), 0, tex->width - 1);
          int ty = std::clamp(static_cast<int>(v * tex->height), 0, tex->height - 1);
          const uint8_t* t = tex->at(tx, ty);
          for (int k = 0; k < 4; ++k) src[k] *= t[k] / 255.0f;
        }
        uint8_t* d = target.at(x, y);
        float sa = std::clamp(src[3], 0.0f, 1.0f);
        for (int k = 0; k < 3; ++k)
          d[k] = static_cast<uint8_t>(
              std::clamp(src[k] * sa + d[k] / 255.0f * (1 - sa), 0.0f, 1.0f) * 255 + 0.5f);
        d[3] = static_cast<uint8_t>(std::clamp(sa + d[3] / 255.0f * (1 - sa), 0.0f, 1.0f) * 255 +
                                    0.5f);
      }
  }
}

}  // namespace engine::ui
