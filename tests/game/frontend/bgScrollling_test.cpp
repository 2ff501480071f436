/*
 * Checks the menu background: it starts two particle systems, scrolls a shared material sideways
 * with game time and puts the old offset back when disabled. The tests read the offset from the
 * engine's material and not from the component.
 */
#include "game/frontend/bgScrollling.h"

#include <gtest/gtest.h>

#include "support/session_fixture.h"

namespace {

using testing_support::run;

// The menu's background: material "menu_background", 0.05 cycles per second.
TEST(bgScrollling, StartsTheParticlesAndScrollsTheSharedMaterialWithGameTime) {
  app::Session s(testing_support::sceneOptions("0_MainMenu"));
  run(s, {"frames 1"});
  for (const char* name : {"collision", "partical1"}) {
    auto& particles = s.select(name)->get<engine::ParticleSystem>();
    EXPECT_EQ(particles.sortingOrder, 50) << name;
    EXPECT_TRUE(particles.playing) << name;
  }
  run(s, {"wait 2"});
  // The offset follows total game time, not the time since the component started.
  const double t = s.engine().time().time();
  const engine::Vec2 offset = s.engine().material("menu_background").mainTextureOffset;
  EXPECT_NEAR(offset.x, t * 0.05, 1e-5);
  EXPECT_EQ(offset.y, 0);
  auto lines = testing_support::logTexts(s, "info");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("X1 :", 0), 0u) << lines.back();
  // Skips the four characters of "X1 :" and parses the rest as the logged offset.
  EXPECT_NEAR(std::stod(lines.back().substr(4)), offset.x, 1e-6);
}

TEST(bgScrollling, WrapsIntoZeroToOneAndPutsTheFoundOffsetBackWhenDisabled) {
  struct Case {
    float speed;
    double atTime;
    float x;
  };
  // Speed 2 at 0.75 s gives 1.5, which wraps to 0.5; speed -0.5 at 1.5 s gives -0.75, which wraps
  // upwards to 0.25.
  for (const Case& c : {Case{0, 1, 0}, Case{2, 0.75, 0.5f}, Case{-0.5f, 1.5, 0.25f}}) {
    app::Session s(testing_support::sceneOptions("0_MainMenu"));
    // Set before the first frame, so that the component finds and saves this value.
    s.engine().material("menu_background").mainTextureOffset = {0.3f, 0.2f};
    s.select("Background")->get<bgScrollling>().speed = c.speed;
    // Turns seconds into frames at 60 per second; the added 0.5 makes the truncating cast round to
    // nearest, so 0.75 s is 45 frames.
    const auto frames = static_cast<int>(c.atTime * 60 + 0.5);
    run(s, {"frames " + std::to_string(frames)});
    const engine::Vec2 during = s.engine().material("menu_background").mainTextureOffset;
    EXPECT_NEAR(during.x, c.x, 1e-3) << c.speed;  // not the found offset, even at speed 0
    EXPECT_EQ(during.y, 0) << c.speed;
    EXPECT_EQ(s.select("Background")->get<bgScrollling>().savedOffset, (engine::Vec2{0.3f, 0.2f}));

    s.select("Background")->SetActive(false);
    EXPECT_EQ(s.engine().material("menu_background").mainTextureOffset,
              (engine::Vec2{0.3f, 0.2f}));
  }
}

}  // namespace
