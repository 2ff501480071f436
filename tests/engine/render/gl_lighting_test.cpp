// The world's light as a player sees it, on hand-made frame views with the sun where
// the renderer keeps it: shadows under things, none on open ground, water that lets
// the ground through, and smooth edges only when asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/log/log.h"
#include "engine/physics/bodies.h"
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

}  // namespace
