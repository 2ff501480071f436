// Crash timeline and guards, driven with `collide`.
#include <gtest/gtest.h>

#include "mission_support.h"

using namespace missions_test;

namespace {

float gameOverY(app::Session& s) { return anyNamed(s, "GameOver").transform().localPosition().y; }

TEST(CollisionScript, CrashShowsThePanelThenTheAdvertThenFreezes) {
  auto s = startLevel(1);
  const double t0 = now(*s);
  run(*s, "collide Player_Truck Obstacle1");
  EXPECT_TRUE(flags().gameover);
  EXPECT_TRUE(controller(*s).onetime) << "HUD hidden";
  run(*s, "wait 0.98");
  EXPECT_GT(gameOverY(*s), 0) << "still sliding";
  run(*s, "wait 0.05");
  EXPECT_FLOAT_EQ(gameOverY(*s), 0);
  EXPECT_FLOAT_EQ(anyNamed(*s, "GameOver").transform().localPosition().x, 0);
  run(*s, "wait 0.9");  // 1.93 s
  EXPECT_FLOAT_EQ(s->engine().time().timeScale(), 1);
  EXPECT_FALSE(s->engine().platform().audioPaused());
  run(*s, "wait 0.1");
  EXPECT_FLOAT_EQ(s->engine().time().timeScale(), 0);
  EXPECT_TRUE(s->engine().platform().audioPaused());
  run(*s, "wait 1");
  auto ads = advertTimes(*s);
  ASSERT_EQ(ads.size(), 1u);
  EXPECT_GE(ads[0] - t0, 1.5 - 1e-6);
  EXPECT_LE(ads[0] - t0, 1.5 + 3 * kFrame);
}

// After a win or a time-over the crash still ends the run and freezes the game,
// but shows no panel and asks for no advert.
TEST(CollisionScript, CrashAfterWinOrTimeOverFreezesWithoutPanel) {
  for (bool won : {true, false}) {
    SCOPED_TRACE(won ? "won" : "time over");
    auto s = startLevel(1);
    (won ? flags().win : flags().timeover) = true;
    run(*s, "collide Player_Truck Obstacle1");
    EXPECT_TRUE(flags().gameover);
    EXPECT_FALSE(controller(*s).onetime) << "HUD left alone";
    run(*s, "wait 1.95");
    EXPECT_FLOAT_EQ(s->engine().time().timeScale(), 1);
    run(*s, "wait 0.1");
    EXPECT_FLOAT_EQ(s->engine().time().timeScale(), 0);
    EXPECT_TRUE(s->engine().platform().audioPaused());
    run(*s, "wait 2");
    EXPECT_FLOAT_EQ(gameOverY(*s), 20);
    EXPECT_TRUE(advertTimes(*s).empty());
  }
}

TEST(CollisionScript, ContactWithAnythingNotTaggedGameoverDoesNothing) {
  auto s = startLevel(1);
  run(*s, "spawn Rock");
  run(*s, "spawn Friend tag Player");
  run(*s, "collide Player_Truck Rock");
  run(*s, "collide Player_Car Friend");
  run(*s, "wait 2.5");
  EXPECT_FALSE(flags().gameover);
  EXPECT_FLOAT_EQ(s->engine().time().timeScale(), 1);
  EXPECT_FLOAT_EQ(gameOverY(*s), 20);
}

// No once-only guard: a second contact starts a second slide and timer; the first
// timer still freezes 2 s after the first contact, and each slide asks for an advert.
TEST(CollisionScript, SecondContactWithin2sRunsTheSequenceAgain) {
  auto s = startLevel(1);
  const double t0 = now(*s);
  run(*s, "collide Player_Truck Obstacle1");
  run(*s, "wait 0.5");
  const size_t tweens = s->engine().tweens().activeCount();
  run(*s, "collide Player_Car Obstacle1");
  EXPECT_EQ(s->engine().tweens().activeCount(), tweens + 1);
  run(*s, "wait 1.45");  // 1.95 s
  EXPECT_FLOAT_EQ(s->engine().time().timeScale(), 1);
  run(*s, "wait 0.1");
  EXPECT_FLOAT_EQ(s->engine().time().timeScale(), 0) << "the first timer, 2 s after the first";
  run(*s, "wait 1");
  auto ads = advertTimes(*s);
  ASSERT_EQ(ads.size(), 2u);
  EXPECT_NEAR(ads[0] - t0, 1.5, 3 * kFrame);
  EXPECT_NEAR(ads[1] - t0, 2.0, 4 * kFrame);
}

// The advert after the panel counts real time: it comes although the game froze.
TEST(CollisionScript, AdvertFollowsThePanelOnRealTime) {
  auto s = startLevel(1);
  s->engine().time().setTimeScale(0);
  const double t0 = now(*s);
  run(*s, "call Player_Truck CollisionScript.showFinaleAd");
  run(*s, "wait 1");
  auto ads = advertTimes(*s);
  ASSERT_EQ(ads.size(), 1u);
  EXPECT_NEAR(ads[0] - t0, 0.5, 2 * kFrame);
}

}  // namespace
