// The main menu's backdrop: its hills' edges shade through intermediate colours
// and run smoothly from column to column (no stair steps when it is magnified),
// and it still tiles left to right.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/render/mesh_library.h"

namespace {

int green(const engine::Image& img, int x, int y) { return img.at(x, y)[1]; }

TEST(MenuBackground, HillEdgesAreSmooth) {
  const engine::Image img = engine::makeMenuBackground(1024, 512);
  struct Band {
    const char* what;
    float from, to;  // of the height: where the edge lies
  };
  for (const Band& band : {Band{"far hills against the sky", 0.42f, 0.615f}}) {
    SCOPED_TRACE(band.what);
    const int y0 = static_cast<int>(band.from * static_cast<float>(img.height));
    const int y1 = static_cast<int>(band.to * static_cast<float>(img.height));
    std::vector<float> edge(static_cast<size_t>(img.width), 0);
    int shaded = 0;
    for (int x = 0; x < img.width; ++x) {
      // The sharpest change in the column is the edge; its height to a fraction of
      // a pixel from how far each pixel round it went from one colour to the other.
      int k = y0;
      for (int y = y0; y < y1; ++y)
        if (std::abs(green(img, x, y + 1) - green(img, x, y)) > std::abs(green(img, x, k + 1) - green(img, x, k))) k = y;
      const float above = static_cast<float>(green(img, x, k - 3)), below = static_cast<float>(green(img, x, k + 4));
      ASSERT_GT(std::abs(above - below), 30) << "an edge in column " << x;
      float height = static_cast<float>(k - 2);
      bool between = false;
      for (int y = k - 2; y <= k + 3; ++y) {
        const float f = std::clamp((static_cast<float>(green(img, x, y)) - above) / (below - above), 0.0f, 1.0f);
        height += 1 - f;
        between = between || (f > 0.08f && f < 0.92f);
      }
      edge[static_cast<size_t>(x)] = height;
      if (between) ++shaded;
    }
    EXPECT_GT(shaded, img.width * 3 / 4) << "edge pixels take intermediate colours";
    // Hard edges jump a whole pixel where the curve crosses a row; a smooth one bends gently.
    float worst = 0;
    int at = 0;
    for (size_t x = 1; x + 1 < edge.size(); ++x) {
      const float bend = std::abs(edge[x + 1] - 2 * edge[x] + edge[x - 1]);
      if (bend > worst) worst = bend, at = static_cast<int>(x);
    }
    EXPECT_LT(worst, 0.35f) << "a step at column " << at;
  }
  // Tiles: the first column follows the last as any column follows its neighbour.
  int wrap = 0, inside = 0;
  for (int y = 0; y < img.height; ++y) {
    wrap = std::max(wrap, std::abs(green(img, 0, y) - green(img, img.width - 1, y)));
    for (int x = 0; x + 1 < img.width; ++x) inside = std::max(inside, std::abs(green(img, x + 1, y) - green(img, x, y)));
  }
  EXPECT_LE(wrap, inside);
}

}  // namespace
