// The one-shot tween effects, BlinkEffect and SlideEffect.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/packages/ui.h"
#include "game/frontend/BlinkEffect.h"
#include "game/frontend/SlideEffect.h"
#include "support/session_fixture.h"

namespace {

using testing_support::run;

engine::Vec3 position(app::Session& s, const char* name) { return s.select(name)->transform().position(); }
engine::Vec3 euler(app::Session& s, const char* name) { return s.select(name)->transform().eulerAngles(); }
engine::Vec3 scale(app::Session& s, const char* name) { return s.select(name)->transform().localScale(); }

void expectNear(engine::Vec3 a, engine::Vec3 b, const char* what, float tolerance = 2e-3f) {
  EXPECT_NEAR(a.x, b.x, tolerance) << what;
  EXPECT_NEAR(a.y, b.y, tolerance) << what;
  EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// The menu's effects, checked where each tween has just reached its target
// (started in the first frame, at 1/60 s).
TEST(TweenEffects, EachIssuesItsRequestWhenTheObjectStarts) {
  app::Session s(testing_support::sceneOptions("0_MainMenu"));
  s.select("PlayArrow")->transform().setPosition({-1.8f, -2.2f, 3});  // z goes to 0 all the same
  run(s, {"prefs set Policy int 1", "frames 1"});
  expectNear(euler(s, "RateButton"), {0, 0, 5}, "ButtonEffect turns +5 at once");

  run(s, {"frames 12"});  // 0.2 s: ArrowEffect's 0.02 of scale at 0.1 per second
  EXPECT_NEAR(scale(s, "Title").x, 0.98f, 2e-3);
  EXPECT_EQ(scale(s, "Title").y, 1);
  run(s, {"frames 1"});  // ButtonEffect: 10 degrees at 45 per second is 0.222 s
  EXPECT_NEAR(euler(s, "RateButton").z, -5, 0.3);

  run(s, {"frames 17"});  // 0.5 s
  expectNear(position(s, "PlayArrow"), {-1.6f, -2.2f, 0}, "LeftArrowEffect");
  expectNear(position(s, "PrivacyArrow"), {5.5f, -2.4f, 0}, "DownArrowEffect");
  expectNear(scale(s, "PlayButton"), {1.1f, 1.1f, 1}, "ScaleBtnEffect");

  run(s, {"frames 30"});  // 1 s
  EXPECT_NEAR(euler(s, "WheelIcon").z, -30, 0.1);   // LoopRotate, 30 degrees per second
  EXPECT_NEAR(euler(s, "MenuTruck").y, -60, 0.1);   // Rotation, 60 degrees per second
  // Ping-pong: back at the start one period later, z and all.
  expectNear(position(s, "PlayArrow"), {-1.8f, -2.2f, 3}, "LeftArrowEffect returns");
}

TEST(BlinkEffect, FlickersAtRandomIntervalsBelowASecondForAsLongAsItLives) {
  app::Session s(testing_support::sceneOptions("0_MainMenu"));
  run(s, {"frames 1"});
  auto& sprite = s.select("TapToStart")->get<engine::Sprite>();
  auto& blink = s.select("TapToStart")->get<BlinkEffect>();
  EXPECT_EQ(sprite.color, (engine::Color{1, 1, 1, 0}));
  int changes = 0, longest = 0, run_ = 0;
  float last = sprite.color.a;
  for (int frame = 0; frame < 600; ++frame) {
    run(s, {"frames 1"});
    EXPECT_GE(blink.time, 0);
    EXPECT_LT(blink.time, 1);
    if (sprite.color.a != last) {
      ++changes;
      last = sprite.color.a;
      run_ = 0;
    } else {
      longest = std::max(longest, ++run_);
    }
    EXPECT_TRUE(sprite.color.a == 0 || sprite.color.a == 1);
  }
  EXPECT_GE(changes, 10);  // ten seconds of phases under one second each
  EXPECT_LE(longest, 61);
}

TEST(SlideEffect, RotatesOnceThenRemovesItself) {
  app::Session s(testing_support::sceneOptions("1_Levels"));
  engine::GameObject& panel = s.engine().createObject("Panel");
  auto& slide = panel.addComponent<SlideEffect>();
  EXPECT_TRUE(SlideEffect::isSlideEffectDone);
  run(s, {"frames 1"});
  slide.StartCoroutine(slide.slideEffect(90, 1, 0, "y"));
  EXPECT_FALSE(SlideEffect::isSlideEffectDone);
  run(s, {"wait 0.5"});
  EXPECT_NEAR(panel.transform().eulerAngles().y, 0, 1e-3);
  run(s, {"wait 0.5"});
  EXPECT_NEAR(panel.transform().eulerAngles().y, 45, 2);  // linear by default
  EXPECT_FALSE(SlideEffect::isSlideEffectDone);
  run(s, {"wait 0.55"});
  EXPECT_NEAR(panel.transform().eulerAngles().y, 90, 1e-3);
  EXPECT_TRUE(SlideEffect::isSlideEffectDone);
  EXPECT_EQ(panel.tryGet<SlideEffect>(), nullptr);
  EXPECT_TRUE(testing_support::logTexts(s, "error").empty());
}

}  // namespace
