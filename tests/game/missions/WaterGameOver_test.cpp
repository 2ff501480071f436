// Water timeline and guards, driven with `enter`.
#include <gtest/gtest.h>

#include "engine/packages/vehicles.h"
#include "mission_support.h"

using namespace missions_test;

namespace {

// The panel's local height tells its state: 20 while parked out of view, 0 once it is in, and
// between the two while it slides.
float gameOverY(app::Session& s) { return anyNamed(s, "GameOver").transform().localPosition().y; }
engine::VehicleCamera& camera(app::Session& s) {
  return anyNamed(s, "MainVehicleCamera").get<engine::VehicleCamera>();
}

TEST(WaterGameOver, DrivingInEndsTheRunPanelAt500MsAdvertAndFreezeAt1s) {
  auto s = startLevel(1);
  // Without a target at the start, the null check after the entry would prove nothing.
  ASSERT_NE(camera(*s).target.get(), nullptr);
  const double t0 = now(*s);
  run(*s, "enter Player_Truck Water1");
  EXPECT_TRUE(flags().gameover);
  EXPECT_EQ(camera(*s).target.get(), nullptr) << "the camera lets the vehicle sink";
  EXPECT_TRUE(controller(*s).onetime) << "HUD hidden";
  // The checks at 0.48 s and 0.53 s bracket the panel's arrival at 0.5 s; those at 0.93 s and 1.03
  // s do the same for the freeze at 1 s.
  run(*s, "wait 0.48");
  EXPECT_GT(gameOverY(*s), 0);
  run(*s, "wait 0.05");
  EXPECT_FLOAT_EQ(gameOverY(*s), 0);
  run(*s, "wait 0.4");  // 0.93 s
  EXPECT_FLOAT_EQ(s->engine().time().timeScale(), 1);
  run(*s, "wait 0.1");
  EXPECT_FLOAT_EQ(s->engine().time().timeScale(), 0);
  EXPECT_TRUE(s->engine().platform().audioPaused());
  // Waits on past the freeze, so a second advert would be caught by the count.
  run(*s, "wait 1");
  auto ads = advertTimes(*s);
  ASSERT_EQ(ads.size(), 1u);
  // The advert may come up to three frames late but not early; 1e-6 only absorbs rounding.
  EXPECT_GE(ads[0] - t0, 1.0 - 1e-6);
  EXPECT_LE(ads[0] - t0, 1.0 + 3 * kFrame);
}

TEST(WaterGameOver, WaterAfterAWinDoesNothing) {
  auto s = startLevel(1);
  flags().win = true;
  // Remembered before the entry, so the check below shows the camera still follows the same
  // object, not merely some object.
  engine::GameObject* target = camera(*s).target.get();
  run(*s, "enter Player_Truck Water1");
  run(*s, "wait 2");
  EXPECT_FALSE(flags().gameover);
  EXPECT_EQ(camera(*s).target.get(), target);
  EXPECT_FLOAT_EQ(gameOverY(*s), 20);
  EXPECT_FLOAT_EQ(s->engine().time().timeScale(), 1);
  EXPECT_TRUE(advertTimes(*s).empty());
}

// Water looks at neither time-over nor an earlier crash: the whole sequence runs.
TEST(WaterGameOver, WaterAfterTimeOverOrCrashRunsWhole) {
  for (const char* before : {"time over", "crash"}) {
    SCOPED_TRACE(before);
    auto s = startLevel(1);
    if (std::string(before) == "crash") {
      // In this case gameover is true before the entry, so the camera, panel, freeze and advert
      // are what show that the sequence ran.
      flags().gameover = true;
    } else {
      flags().timeover = true;
    }
    run(*s, "enter Player_Car Water1");
    EXPECT_TRUE(flags().gameover);
    EXPECT_EQ(camera(*s).target.get(), nullptr);
    run(*s, "wait 1.5");
    EXPECT_FLOAT_EQ(gameOverY(*s), 0);
    EXPECT_FLOAT_EQ(s->engine().time().timeScale(), 0);
    EXPECT_EQ(advertTimes(*s).size(), 1u);
  }
}

TEST(WaterGameOver, OnlyPlayerTaggedCollidersCount) {
  auto s = startLevel(1);
  // One object has no tag given and the other a tag that is not the player's, so neither may start
  // the sequence.
  run(*s, "spawn Crate");
  run(*s, "spawn Buoy tag gameover");
  run(*s, "enter Crate Water1");
  run(*s, "enter Buoy Water1");
  run(*s, "wait 1.5");
  EXPECT_FALSE(flags().gameover);
  EXPECT_NE(camera(*s).target.get(), nullptr);
  EXPECT_FLOAT_EQ(gameOverY(*s), 20);
}

// The advert after the panel counts real time: it comes although the game froze.
TEST(WaterGameOver, AdvertFollowsThePanelOnRealTime) {
  auto s = startLevel(1);
  // Frozen before the call: a delay counted in game time would never run out.
  s->engine().time().setTimeScale(0);
  const double t0 = now(*s);
  run(*s, "call Water1 WaterGameOver.showFinaleAd");
  run(*s, "wait 1");
  auto ads = advertTimes(*s);
  ASSERT_EQ(ads.size(), 1u);
  // Called directly, the advert step takes 0.5 s. After the panel's own 0.5 s, that makes the 1 s
  // measured from a real entry.
  EXPECT_NEAR(ads[0] - t0, 0.5, 2 * kFrame);
}

}  // namespace
