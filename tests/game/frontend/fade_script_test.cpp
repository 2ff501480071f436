// The screen fade, driven in the gameplay scene: its opacity steps, timing, the
// first-fade rule, and what it halts while it runs.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "engine/packages/ui.h"
#include "game/frontend/fade_script.h"
#include "game/gameplay/GamePlayScript.h"
#include "game/state/GameManager.h"
#include "support/session_fixture.h"

namespace {

constexpr double kFrame = 1.0 / 60.0;

class FadeScript : public ::testing::Test {
 protected:
  void SetUp() override {
    s = std::make_unique<app::Session>(testing_support::sceneOptions("2_GamePlay"));
    testing_support::run(*s, {"prefs set levelConditions int 1", "frames 1"});
    fade = s->engine().findComponent<fade_script>();
    ASSERT_NE(fade, nullptr);
    image = &fade->fadeImg->get<engine::UIImage>();
    play = &s->engine().find("TimerBg").get<GamePlayScript>();
    // A tinted image shows whether anything but the opacity is written.
    image->color = {0.2f, 0.4f, 0.6f, 0};
  }

  bool imageShown() const { return fade->fadeImg->activeSelf(); }
  double now() const { return s->engine().time().realtime(); }

  // Runs frames until the image is hidden again; returns each new opacity written,
  // in order, and checks the tint on the way.
  std::vector<float> runFade(int limit = 400) {
    std::vector<float> seen;
    float last = image->color.a;
    for (int i = 0; i < limit && imageShown(); ++i) {
      s->frames(1);
      if (image->color.a != last) seen.push_back(last = image->color.a);
      EXPECT_EQ(image->color.r, 0.2f);
      EXPECT_EQ(image->color.g, 0.4f);
      EXPECT_EQ(image->color.b, 0.6f);
    }
    EXPECT_FALSE(imageShown()) << "the fade never finished";
    return seen;
  }

  static std::vector<float> steps(float from, float delta, int n) {
    std::vector<float> out;
    for (int i = 0; i < n; ++i) out.push_back(from += delta);
    return out;
  }

  std::unique_ptr<app::Session> s;
  fade_script* fade = nullptr;
  engine::UIImage* image = nullptr;
  GamePlayScript* play = nullptr;
};

TEST_F(FadeScript, TenStepsOutAndTenInFromZeroAndOneInSinglePrecision) {
  const double t0 = now();
  testing_support::run(*s, {"call ScreenFade fade_script.fadeOut"});
  EXPECT_TRUE(imageShown());
  EXPECT_TRUE(play->onetime) << "countdown halted at once";
  EXPECT_TRUE(s->engine().platform().audioPaused());

  std::vector<float> expected = steps(0, 0.1f, 10);
  std::vector<float> in = steps(1.0f, -0.1f, 10);
  expected.insert(expected.end(), in.begin(), in.end());
  EXPECT_EQ(runFade(), expected);
  EXPECT_FLOAT_EQ(expected[9], 1.0000001f);
  EXPECT_GT(expected[9], 1.0f) << "written unclamped";
  EXPECT_LT(expected[19], 0.0f) << "written unclamped";

  const double took = now() - t0;
  EXPECT_GE(took, 2.5);
  EXPECT_LE(took, 2.5 + 21 * kFrame) << "each of the 21 waits ends within a frame";
  EXPECT_FALSE(play->onetime) << "countdown runs again";
  EXPECT_FALSE(s->engine().platform().audioPaused());
  // The first fade of the application's life leaves the fields ready for the next.
  EXPECT_TRUE(GameManager::Instance().FadeProcess);
  EXPECT_EQ(fade->tranparancy, 0.0f);
  EXPECT_EQ(fade->tranparancy1, 1.0f);
}

TEST_F(FadeScript, StepsComeEvery70MsOutThenHoldThenEvery150MsIn) {
  testing_support::run(*s, {"call ScreenFade fade_script.fadeOut"});
  std::vector<int> gaps;  // frames between opacity changes (the first from the start)
  float last = image->color.a;
  int frames = 0;
  while (imageShown() && gaps.size() < 30) {
    s->frames(1);
    ++frames;
    if (image->color.a != last) {
      last = image->color.a;
      gaps.push_back(frames);
      frames = 0;
    }
  }
  ASSERT_EQ(gaps.size(), 20u);
  for (size_t i = 0; i < gaps.size(); ++i) {
    // Each wait ends on the first frame that reaches it: 0.07 s steps out, the
    // 0.3 s hold plus the first 0.15 s step in, then 0.15 s steps.
    const double wait = i < 10 ? 0.07 : (i == 10 ? 0.3 + 0.15 : 0.15);
    SCOPED_TRACE(i);
    EXPECT_GE(gaps[i] * kFrame, wait - 1e-4);
    EXPECT_LT((gaps[i] - 1) * kFrame, wait + 1e-4);
  }
}

TEST_F(FadeScript, OneStepEachWayWhenTheFieldsStartAtOrBeyondTheirEnds) {
  struct Case {
    float out, in;
  };
  for (Case c : {Case{1.0f, 0.0f}, Case{3.0f, -2.0f}, Case{0.95f, 0.05f}}) {
    SCOPED_TRACE(c.out);
    GameManager::Instance().FadeProcess = true;  // keeps the end values for the check
    fade->tranparancy = c.out;
    fade->tranparancy1 = c.in;
    const double t0 = now();
    testing_support::run(*s, {"call ScreenFade fade_script.fadeOut"});
    EXPECT_EQ(runFade(), (std::vector<float>{c.out + 0.1f, c.in - 0.1f}));
    EXPECT_LE(now() - t0, 0.07 + 0.3 + 0.15 + 4 * kFrame);
    EXPECT_FALSE(play->onetime);
    EXPECT_FALSE(s->engine().platform().audioPaused());
  }
}

TEST_F(FadeScript, LaterFadesKeepTheValuesTheyEndedWith) {
  testing_support::run(*s, {"call ScreenFade fade_script.fadeOut"});
  runFade();
  ASSERT_TRUE(GameManager::Instance().FadeProcess);
  testing_support::run(*s, {"call ScreenFade fade_script.fadeOut"});
  EXPECT_EQ(runFade().size(), 20u);
  EXPECT_EQ(fade->tranparancy, steps(0, 0.1f, 10).back());
  EXPECT_EQ(fade->tranparancy1, steps(1.0f, -0.1f, 10).back());
}

TEST_F(FadeScript, FrozenGameHoldsTheFadeWhereItIs) {
  testing_support::run(*s, {"call ScreenFade fade_script.fadeOut"});
  size_t steps = 0;
  float last = image->color.a;
  auto advance = [&](double seconds) {
    for (int i = 0; i < static_cast<int>(seconds / kFrame + 0.5); ++i) {
      s->frames(1);
      if (image->color.a != last) {
        last = image->color.a;
        ++steps;
      }
    }
  };
  // Frozen once while fading out, once while fading in.
  for (double until : {0.3, 1.1}) {
    SCOPED_TRACE(until);
    advance(until);
    const size_t before = steps;
    s->engine().time().setTimeScale(0);
    advance(5);
    EXPECT_EQ(steps, before);
    EXPECT_TRUE(imageShown());
    s->engine().time().setTimeScale(1);
  }
  ASSERT_GT(steps, 10u) << "the second freeze falls in the fade-in";
  EXPECT_EQ(steps + runFade().size(), 20u);
}

// Through a delivery: the stage applies while the screen is covered, and the
// countdown and audio come back when the image goes.
TEST_F(FadeScript, ArrivalCoversTheStageAndUncoversAfterAbout2500Ms) {
  const double t0 = now();
  testing_support::run(*s, {"enter Player_Truck DeliveryPoint"});
  EXPECT_TRUE(imageShown());
  bool staged = false;
  while (!staged && now() - t0 < 1.5) {
    s->frames(1);
    staged = GameManager::Instance().carController;  // the hand-over to the car
  }
  ASSERT_TRUE(staged);
  EXPECT_GE(image->color.a, 1.0f) << "covered when the stage applies";
  runFade();
  EXPECT_GE(now() - t0, 2.5);
  EXPECT_LE(now() - t0, 2.5 + 21 * kFrame);
  EXPECT_FALSE(s->engine().platform().audioPaused());
  const float count = play->Count;
  testing_support::run(*s, {"frames 3"});
  EXPECT_LT(play->Count, count) << "countdown runs";
}

}  // namespace
