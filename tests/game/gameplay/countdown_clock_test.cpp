// The countdown keeps to the game's own clock: it stands under a full-screen advert
// as the game behind it does on a phone, and it runs no faster than the world it
// times when frames come slowly.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/ads/ads_sdk.h"
#include "engine/physics/physics.h"
#include "gameplay_support.h"

using gameplay_test::controller;

namespace {

float count(const app::Session& s) { return controller(s)["Count"]; }

// The gameplay scene entered from the main menu, so the ad service came along and
// an interstitial and a rewarded advert are loaded.
std::unique_ptr<app::Session> levelWithAdService() {
  auto s = std::make_unique<app::Session>(testing_support::sceneOptions("0_MainMenu"));
  testing_support::run(*s, {"prefs set Policy int 1", "prefs set levelConditions int 1", "wait 3"});
  s->engine().loadScene("2_GamePlay");
  testing_support::run(*s, {"frames 2"});
  return s;
}

TEST(CountdownClock, StandsStillWhileAFullScreenAdvertIsShownAndRunsOnOnceItCloses) {
  for (const char* show : {"call MobAdsNetwork.ShowInterstitial", "call MobAdsNetwork.ShowRewardedAd"}) {
    SCOPED_TRACE(show);
    auto s = levelWithAdService();
    ASSERT_EQ(s->engine().sceneName(), "2_GamePlay");
    testing_support::run(*s, {"wait 1", show, "frames 1"});
    ASSERT_TRUE(s->engine().ads()->fullScreenShowing());
    const float before = count(*s);
    const std::string text = gameplay_test::timerText(*s);
    s->command("wait 13");
    EXPECT_EQ(count(*s), before);
    EXPECT_EQ(gameplay_test::timerText(*s), text);

    testing_support::run(*s, {"ads close", "frames 1"});
    EXPECT_FALSE(s->engine().ads()->fullScreenShowing());
    s->command("wait 2");
    EXPECT_NEAR(count(*s), before - 2, 2.0f / 60);
  }
}

TEST(CountdownClock, AnAdvertLeftOpenFromTheLevelSelectionHoldsTheStartOfTheLevel) {
  app::Session s(testing_support::sceneOptions("0_MainMenu"));
  testing_support::run(s, {"prefs set Policy int 1", "prefs set Level int 1", "wait 3"});
  s.engine().loadScene("1_Levels");
  // The seed's own timeline: the advert 2 s after Play, the level 4 s after it.
  testing_support::run(s, {"frames 2", "press PlayLevel1", "wait 6"});
  ASSERT_EQ(s.engine().sceneName(), "2_GamePlay");
  ASSERT_TRUE(s.engine().ads()->fullScreenShowing());
  s.command("wait 10");
  EXPECT_EQ(gameplay_test::timerText(s), "02:30");
  EXPECT_FLOAT_EQ(count(s), 150);
  testing_support::run(s, {"ads close", "wait 1"});
  EXPECT_NEAR(count(s), 149, 2.0f / 60);
}

// The world simulates at most a few fixed steps a frame; the countdown takes no
// more from a frame than the world got out of it, so a level needs the same
// countdown at 60 fps as at 7.
TEST(CountdownClock, RunsOnTheWorldsClockWhateverTheFrameRate) {
  for (float dt : {1.0f / 60, 1.0f / 30, 0.1f, 0.15f, 0.5f}) {
    SCOPED_TRACE(dt);
    auto s = gameplay_test::startLevel(4, dt);
    const float before = count(*s);
    double simulated = 0;
    for (int i = 0; i < static_cast<int>(std::ceil(20 / dt)); ++i) {
      s->frames(1);
      simulated += s->engine().physics().stepsTaken() * engine::Physics::kFixedStep;
    }
    EXPECT_NEAR(before - count(*s), simulated, 1.5 * engine::Physics::kFixedStep);
  }
}

}  // namespace
