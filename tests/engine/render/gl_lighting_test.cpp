// The world's light as a player sees it, on hand-made frame views with the sun where
// the renderer keeps it: shadows under things, none on open ground, water that lets
// the ground through, and smooth edges only when asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/log/log.h"
#include "engine/physics/bodies.h"
#include "engine/render/draw_list_2d.h"
#include "engine/render/frame_view.h"
#include "engine/render/gl/gl_renderer.h"
#include "engine/render/image.h"
#include "engine/render/mesh_library.h"
#include "engine/render/terrain_mesh.h"
#include "gl_context.h"

namespace {

using engine::Vec3;

constexpr int kWidth = GlRendererTest::kGlWidth, kHeight = GlRendererTest::kGlHeight;

int brightness(const engine::Image& img, int x, int y) {
  const uint8_t* p = img.at(x, y);
  return p[0] + p[1] + p[2];
}

// Flat ground 256 m across at y = 0, a camera looking down on the middle of it, and
// copies of the library's meshes placed by each test.
class GlLightingTest : public GlRendererTest {
 protected:
  void SetUp() override {
    GlRendererTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    terrain_.setHeights(129, 129, 2, std::vector<float>(129 * 129, 0.0f));
    ground_.build(terrain_.field(), {-128, 0, -128});
    view_.width = kWidth, view_.height = kHeight;
    view_.library = &library();
    view_.ground = {&ground_, nullptr, 0xfeed0000u + static_cast<uint64_t>(++serial_)};
    lookDown({0, 40, 0});
  }
  void TearDown() override {
    for (const std::string& e : errors_) ADD_FAILURE() << e;
  }
  static const engine::MeshLibrary& library() { return engine::MeshLibrary::shared(); }

  void lookDown(Vec3 eye) {
    view_.hasCamera = true;
    view_.camera =
        engine::CameraView::make(eye, engine::Quat::fromEuler({90, 0, 0}), 60, kWidth, kHeight);
  }
  void add(const char* mesh, const char* material, Vec3 at, Vec3 size, engine::Color paint,
           engine::DrawPass pass = engine::DrawPass::Solid, Vec3 degrees = {}) {
    engine::DrawInstance d;
    d.world = engine::Mat4::trs(at, engine::Quat::fromEuler(degrees), size);
    d.mesh = {library().find(mesh), engine::MeshPart::Body};
    d.material = library().materialIndex(material);
    d.pass = pass;
    d.paint = paint;
    view_.instances.push_back(d);
  }
  engine::Image draw(engine::GraphicsDetail detail, bool smooth = false) {
    view_.detail = detail;
    renderer_->setAntialiasing(smooth);
    return drawAndRead(view_);
  }
  // Where a point on the ground is on the screen.
  std::pair<int, int> pixelOf(Vec3 p) const {
    auto at = view_.camera.worldToScreen(p);
    EXPECT_TRUE(at.has_value());
    return {static_cast<int>(at->x), static_cast<int>(at->y)};
  }

  engine::Terrain terrain_;
  engine::TerrainMesh ground_;
  engine::FrameView view_;
  static inline int serial_ = 0;
};

TEST_F(GlLightingTest, ATallBoxShadowsTheGroundAwayFromTheSunAndOnlyThere) {
  const engine::Image open = draw(engine::GraphicsDetail::High);
  // The sun stands high towards -x, -z: a 12 m box throws its shadow towards +x, +z.
  add("box", "props", {0, 6, 0}, {4, 12, 4}, {0.8f, 0.2f, 0.1f, 1});
  const engine::Image high = draw(engine::GraphicsDetail::High);
  const engine::Image low = draw(engine::GraphicsDetail::Low);
  const auto [sx, sy] = pixelOf({3.5f, 0, 3.6f});
  const auto [lx, ly] = pixelOf({-3.5f, 0, 3.6f});
  EXPECT_LT(brightness(high, sx, sy), brightness(high, lx, ly) * 3 / 4)
      << "the shadow beside lit ground";
  EXPECT_LT(brightness(high, sx, sy), brightness(open, sx, sy) * 3 / 4)
      << "the ground there without the box";
  // No light leaking away from it: all other ground lit as with nothing to cast.
  int differing = 0, ground = 0;
  for (int y = 0; y < kHeight; y += 2)
    for (int x = 0; x < kWidth; x += 2) {
      if (std::abs(x - sx) < 90 && std::abs(y - sy) < 90) continue;  // the box and its shadow
      ++ground;
      if (std::abs(brightness(high, x, y) - brightness(open, x, y)) > 6) ++differing;
    }
  EXPECT_GT(ground, 10000);
  EXPECT_EQ(differing, 0) << "open ground darkened by a shadow that is not there";
  // No acne: the sunlit top of the box, caster and receiver at once, lit evenly and
  // as brightly as with no shadows at all.
  const auto [tx, ty] = pixelOf({0, 12, 0});
  int lo = 1000, hi = 0;
  for (int y = ty - 15; y <= ty + 15; ++y)
    for (int x = tx - 15; x <= tx + 15; ++x)
      lo = std::min(lo, brightness(high, x, y)), hi = std::max(hi, brightness(high, x, y));
  EXPECT_LE(hi - lo, 6) << "speckled by its own shadow";
  EXPECT_NEAR(brightness(high, tx, ty), brightness(low, tx, ty), 6);
}

TEST_F(GlLightingTest, WaterLetsWhatLiesUnderItShowThrough) {
  // A red slab lying on the ground, half under a pond; the pond over plain ground too.
  add("box", "props", {0, 0.1f, 0}, {6, 0.2f, 6}, {0.9f, 0.05f, 0.05f, 1});
  add("water", "water", {0, 0.4f, 3}, {20, 1, 6}, {0.15f, 0.42f, 0.62f, 0.78f},
      engine::DrawPass::Blended);
  const engine::Image img = draw(engine::GraphicsDetail::High);
  const auto [rx, ry] = pixelOf({0, 0.4f, 1.5f});   // water over the slab
  const auto [gx, gy] = pixelOf({7, 0.4f, 1.5f});   // water over the ground
  const auto [dx, dy] = pixelOf({0, 0.2f, -2.5f});  // the slab in the open, past the pond's rim
  const uint8_t* red = img.at(rx, ry);
  const uint8_t* plain = img.at(gx, gy);
  const uint8_t* dry = img.at(dx, dy);
  auto redness = [](const uint8_t* p) { return p[0] - p[1]; };
  EXPECT_GT(redness(red), redness(plain) + 25) << "the slab shows through";
  EXPECT_LT(redness(red), redness(dry) - 25) << "but tinted by the water over it";
  EXPECT_GT(plain[2], plain[0]) << "water is bluish";
}

// Water ripples with the view's time; a marker's glow drawn in the same pass beside it
// stays as it is.
TEST_F(GlLightingTest, WaterRipplesWithTimeAndTheMarkersGlowBesideItStaysStill) {
  view_.camera = engine::CameraView::make({0, 6, -14}, engine::Quat::fromEuler({25, 0, 0}), 60,
                                          kWidth, kHeight);
  add("water", "water", {-7, 0.4f, 4}, {10, 1, 12}, {0.15f, 0.42f, 0.62f, 0.78f},
      engine::DrawPass::Blended);
  add("delivery_marker", "marker", {8, 0, 0}, {1, 1, 1}, {1, 1, 1, 1}, engine::DrawPass::Blended);
  view_.time = 0;
  const engine::Image before = draw(engine::GraphicsDetail::Low);
  view_.time = 1.7f;
  const engine::Image after = draw(engine::GraphicsDetail::Low);
  auto changed = [&](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (brightness(before, x, y) != brightness(after, x, y)) ++n;
    return n;
  };
  const auto [wx, wy] = pixelOf({-7, 0.4f, 4});
  EXPECT_GT(changed(wx - 20, wy - 10, wx + 20, wy + 10), 100) << "the water moved";
  const auto [mx, my] = pixelOf({8, 1, 0});
  EXPECT_EQ(changed(mx - 10, my - 60, mx + 10, my), 0) << "the glow did not";
  EXPECT_GT(before.at(mx, my - 20)[0], before.at(mx, my - 20)[2] + 40) << "the glow is there";
}

TEST_F(GlLightingTest, SmoothEdgesBlendTheSilhouetteOnlyWhenOn) {
  // A box turned on the screen against the sky: its edges cross pixels at a slant.
  view_.ground = {};
  view_.camera = engine::CameraView::make({0, 2, -20}, {}, 60, kWidth, kHeight);
  add("box", "props", {0, 2, 0}, {6, 6, 6}, {0.9f, 0.1f, 0.1f, 1}, engine::DrawPass::Solid,
      {0, 0, 25});
  // A pixel between two that differ a lot, differing from both: a blend, not a step.
  auto blended = [](const engine::Image& img) {
    int n = 0;
    for (int y = 1; y < kHeight - 1; ++y)
      for (int x = 1; x < kWidth - 1; ++x) {
        const int l = brightness(img, x - 1, y), r = brightness(img, x + 1, y),
                  m = brightness(img, x, y);
        if (std::abs(l - r) > 120 && std::abs(m - l) > 30 && std::abs(m - r) > 30) ++n;
      }
    return n;
  };
  const int sharp = blended(draw(engine::GraphicsDetail::High, false));
  const int smooth = blended(draw(engine::GraphicsDetail::High, true));
  const bool filtered = renderer_->lastFrameStats().multisamples == 0;
  const int low = blended(draw(engine::GraphicsDetail::Low, true));
  EXPECT_LT(sharp, 10);
  EXPECT_GT(smooth, 100);
  EXPECT_LT(low, 10) << "\"low\" never smooths";
  EXPECT_FALSE(renderer_->lastFrameStats().smoothEdges);
  // A CPU rasteriser smooths by a pass over the picture: multisampling, the way of
  // a GPU, on the same picture too.
  if (!filtered) return;
  renderer_ = engine::createGlRenderer(log_, {.multisampleAlways = true});
  ASSERT_NE(renderer_, nullptr);
  EXPECT_GT(blended(draw(engine::GraphicsDetail::High, true)), 100);
  EXPECT_GT(renderer_->lastFrameStats().multisamples, 0);
}

// Smoothing by a pass over the picture blends the pixels on a contrast edge of the
// world and no other: a light block's slanted outline and a dark rail crossing the
// screen's top rows are blended, while the ground's grain, every pixel away from an
// edge and the 2D layer (a turned panel, drawn sharp over it) stay as drawn (within
// the few levels that drawing into a texture instead of the frame may round apart).
TEST_F(GlLightingTest, SmoothEdgesChangeOnlyTheWorldsEdges) {
  add("box", "props", {-7, 1, 2}, {7, 2, 7}, {0.95f, 0.95f, 0.95f, 1}, engine::DrawPass::Solid,
      {0, 25, 0});
  add("box", "props", {8, 0.1f, 0}, {0.3f, 0.2f, 80}, {0.05f, 0.05f, 0.05f, 1},
      engine::DrawPass::Solid, {0, 30, 0});
  engine::DrawList2D panel;
  engine::TextureSet textures;
  engine::Quad2D q;
  q.x0 = 40, q.y0 = 25, q.x1 = 200, q.y1 = 105, q.rotation = 20, q.color = {1, 1, 1, 1};
  panel.quads.push_back(q);
  view_.overlay = &panel;
  view_.textures = &textures;
  const engine::Image sharp = draw(engine::GraphicsDetail::High, false);
  const engine::Image smooth = draw(engine::GraphicsDetail::High, true);
  ASSERT_TRUE(renderer_->lastFrameStats().smoothEdges);
  if (renderer_->lastFrameStats().multisamples > 0) GTEST_SKIP() << "smoothed by samples";
  auto luma = [](const engine::Image& img, int x, int y) {
    const uint8_t* p = img.at(std::clamp(x, 0, kWidth - 1), std::clamp(y, 0, kHeight - 1));
    return (0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2]) / 255;
  };
  auto same = [&](int x, int y) {
    const uint8_t *a = sharp.at(x, y), *b = smooth.at(x, y);
    return std::abs(a[0] - b[0]) <= 8 && std::abs(a[1] - b[1]) <= 8 && std::abs(a[2] - b[2]) <= 8;
  };
  // Away from an edge: it and its four neighbours span less contrast than marks a
  // pixel for blending (with a margin for rounding), as the grain's specks do.
  int calm = 0, calmChanged = 0, grain = 0, inPanel = 0, panelChanged = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      if (x < 240 && y < 140) {  // the panel and the plain ground round it
        const uint8_t* p = sharp.at(x, y);
        if (p[0] == 255 && p[1] == 255 && p[2] == 255) ++inPanel;
        if (!same(x, y)) ++panelChanged;
        continue;
      }
      const float cross[] = {luma(sharp, x, y), luma(sharp, x - 1, y), luma(sharp, x + 1, y),
                             luma(sharp, x, y - 1), luma(sharp, x, y + 1)};
      const auto [lo, hi] = std::minmax_element(std::begin(cross), std::end(cross));
      if (*hi - *lo >= 0.9f * std::max(0.06f, 0.22f * *hi)) continue;
      ++calm;
      if (luma(sharp, x, y) != luma(sharp, x + 1, y)) ++grain;
      if (!same(x, y)) ++calmChanged;
    }
  EXPECT_GT(calm, kWidth * kHeight / 2);
  EXPECT_GT(grain, calm / 10) << "the ground shows its grain";
  EXPECT_EQ(calmChanged, 0) << "pixels away from any edge changed";
  EXPECT_GT(inPanel, 8000);
  EXPECT_EQ(panelChanged, 0) << "the 2D layer was smoothed";
  // On the edges: the block's outline and the rail, up to the screen's top row.
  auto changedNear = [&](engine::Vec3 at, int radius) {
    const auto [cx, cy] = pixelOf(at);
    int n = 0;
    for (int y = std::max(cy - radius, 0); y < std::min(cy + radius, kHeight); ++y)
      for (int x = std::max(cx - radius, 0); x < std::min(cx + radius, kWidth); ++x)
        if (!same(x, y)) ++n;
    return n;
  };
  EXPECT_GT(changedNear({-7, 2, 2}, 70), 100) << "the block's outline";
  int railTop = 0;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (!same(x, y)) ++railTop;
  EXPECT_GT(railTop, 4) << "the rail where it leaves the screen";
  int railSharp = 0, railSmooth = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 330; x < kWidth - 1; ++x) {
      auto between = [&](const engine::Image& img) {
        const int l = brightness(img, x - 1, y), r = brightness(img, x + 1, y),
                  m = brightness(img, x, y);
        return std::abs(l - r) > 120 && std::abs(m - l) > 30 && std::abs(m - r) > 30;
      };
      railSharp += between(sharp) ? 1 : 0, railSmooth += between(smooth) ? 1 : 0;
    }
  EXPECT_GT(railSmooth, railSharp + 40) << "the rail's stair steps blended";
}

}  // namespace
