// The scenery as the player sees it in the first frame of level 1: trees standing up
// over the skyline beside the road, where the same view without the scenery shows sky.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/session/session.h"
#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/render/gl/gl_renderer.h"
#include "engine/render/image.h"
#include "engine/render/mesh_library.h"
#include "gl_context.h"
#include "support/session_fixture.h"

namespace {

constexpr int kWidth = GlRendererTest::kGlWidth, kHeight = GlRendererTest::kGlHeight;

// Foliage, fogged or not: green at least as strong as red, and dark beside the sky
// and the fogged ground at the horizon (both above 140 in every channel).
bool foliage(const uint8_t* p) { return p[1] >= p[0] && std::max({p[0], p[1], p[2]}) < 130; }

bool sky(const uint8_t* p) { return p[2] > 200 && p[2] > p[0] + 30; }

// Foliage pixels of `img` where `bare` (the same view without the scenery) shows the
// sky: what stands up over the ground's skyline, left and right of the centre.
std::pair<int, int> foliageOverSkyline(const engine::Image& img, const engine::Image& bare) {
  int left = 0, right = 0;
  for (int x = 0; x < img.width; ++x)
    for (int y = 0; y < img.height && sky(bare.at(x, y)); ++y)
      if (foliage(img.at(x, y))) ++(x < img.width / 2 ? left : right);
  return {left, right};
}

using SceneryPicture = GlRendererTest;

TEST_F(SceneryPicture, TreesStandOverTheHorizonOnBothSidesOfTheRoad) {
  app::Session s(testing_support::sceneOptions("2_GamePlay"));
  testing_support::run(s, {"prefs set levelConditions int 1", "prefs set Level int 1", "frames 1"});
  const engine::FrameView& view = s.engine().frameView(kWidth, kHeight, 1, nullptr, nullptr);
  ASSERT_TRUE(view.hasCamera);
  const engine::Image with = drawAndRead(view);
  // The same frame with the scenery's instances taken out.
  engine::FrameView bare = view;
  std::erase_if(bare.instances, [&](const engine::DrawInstance& d) {
    return view.library->mesh(d.mesh.mesh).name.rfind("scenery_", 0) == 0;
  });
  ASSERT_LT(bare.instances.size(), view.instances.size()) << "scenery in the view";
  const engine::Image without = drawAndRead(bare);
  if (const char* dir = std::getenv("RELAYHAUL_RENDER_OUT")) {
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(engine::writePng(with, std::filesystem::path(dir) / "scenery_level1.png"));
  }
  const auto [left, right] = foliageOverSkyline(with, without);
  EXPECT_GT(left, 100) << "trees left of the road";
  EXPECT_GT(right, 100) << "trees right of the road";
}

}  // namespace
