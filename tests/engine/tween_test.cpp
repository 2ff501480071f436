/*
 * Drives the engine's tweens in fixed steps of 1/60 s and checks where objects stand, how many
 * tweens remain active and which completions ran. The fixture builds a fresh engine for each test
 * and lets the Spy components write to one shared journal, where a completion shows as the
 * object's label followed by ".Ping". A tween names its completion by object and method string, so
 * the tests read the journal instead of passing callbacks. Freezer and Canceller change time or
 * other tweens from within a frame, which is where the order of updates and completions matters.
 */
#include <gtest/gtest.h>

#include "support/spy.h"

using engine::TweenLoop;
using engine::TweenRequest;

namespace {

// Freezes the game from a routine, as the end-of-run sequences do.
class Freezer : public engine::Component {
 public:
  static constexpr const char* kTypeName = "Freezer";
  // A coroutine: the call to setTimeScale runs in the later frame that resumes it, not when the
  // routine is started.
  engine::Routine freezeAfter(float s) {
    co_await engine::WaitSeconds{s};
    engine().time().setTimeScale(0);
  }
};

// Ends the tweens of another object when told, as the pause menu's slide does to
// the HUD's.
class Canceller : public engine::Component {
 public:
  static constexpr const char* kTypeName = "Canceller";
  // Set by each test before the first frame runs, since cancelVictim dereferences it.
  engine::GameObject* victim = nullptr;
  void cancelVictim() { engine().tweens().cancel(*victim); }
};

class Tweens : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::Spy::journal = &journal;
    engine = testing_support::makeEngine();
    engine->registry().add<Freezer>();
    // Registered under its string name because the tweens below ask for "cancelVictim" by that
    // string in onComplete.
    engine->registry().add<Canceller>().method("cancelVictim", &Canceller::cancelVictim);
    target = &engine->createObject("target");
    spy = &target->addComponent<testing_support::Spy>();
    spy->label = "target";
  }
  void TearDown() override {
    // The engine goes before the journal pointer is cleared, so a Spy that writes while being torn
    // down still has a journal.
    engine.reset();
    testing_support::Spy::journal = nullptr;
  }
  void frames(int n) {
    // At time scale 1, 60 calls make one second, up to float rounding; hence the small tolerances
    // on positions in mid-tween.
    for (int i = 0; i < n; ++i) engine->frame(1 / 60.f);
  }
  int pings() const { return static_cast<int>(std::count(journal.begin(), journal.end(), "target.Ping")); }
  // The label equals the object's name, so calls("hud.Ping") counts the pings of the object "hud".
  // Callers keep the reference while creating further objects.
  engine::GameObject& labelled(const std::string& name) {
    engine::GameObject& o = engine->createObject(name);
    o.addComponent<testing_support::Spy>().label = name;
    return o;
  }
  int calls(const std::string& entry) const {
    return static_cast<int>(std::count(journal.begin(), journal.end(), entry));
  }
  engine::Vec3 pos() const { return target->transform().localPosition(); }

  std::vector<std::string> journal;
  std::unique_ptr<engine::Engine> engine;
  engine::GameObject* target = nullptr;
  testing_support::Spy* spy = nullptr;
};

TEST_F(Tweens, MovesOnlyTheGivenComponentAndCompletesOnce) {
  target->transform().setLocalPosition({1, 2, 3});
  engine->tweens().start(TweenRequest::move(*target).y(14).seconds(1).onComplete(*target, "Ping"));
  frames(30);
  // Half of the one second has passed: 2 + (14 - 2) / 2 = 8, a straight line as no ease was asked
  // for.
  EXPECT_NEAR(pos().y, 8, 1e-3);
  EXPECT_EQ(pos().x, 1);
  EXPECT_EQ(pos().z, 3);
  frames(30);
  EXPECT_FLOAT_EQ(pos().y, 14);
  EXPECT_EQ(pings(), 1);
  frames(30);
  EXPECT_EQ(pings(), 1);
  EXPECT_EQ(engine->tweens().activeCount(), 0u);
}

TEST_F(Tweens, ATweenEndingInTheFrameThatFreezesTimeStillCompletes) {
  auto& freezer = target->addComponent<Freezer>();
  engine->tweens().start(TweenRequest::move(*target).x(5).seconds(1).onComplete(*target, "Ping"));
  // The wait and the tween both last one second, so time stops in the same frame in which the
  // tween is due to end.
  freezer.StartCoroutine(freezer.freezeAfter(1));
  frames(60);
  EXPECT_EQ(engine->time().timeScale(), 0);
  EXPECT_EQ(pings(), 1);
  EXPECT_FLOAT_EQ(pos().x, 5);
}

TEST_F(Tweens, LoopRestartsAndPingPongComesBack) {
  engine::GameObject& other = engine->createObject("other");
  engine->tweens().start(TweenRequest::move(*target).x(1).seconds(1).loop(TweenLoop::Loop));
  engine->tweens().start(TweenRequest::move(other).x(1).seconds(1).loop(TweenLoop::PingPong));
  frames(90);  // 1.5 cycles
  // At 1.5 cycles both modes give 0.5 and can't be told apart. At 1.75 the restarting tween is at
  // 0.75 and the returning one at 1 - 0.75 = 0.25.
  EXPECT_NEAR(pos().x, 0.5, 1e-3);
  EXPECT_NEAR(other.transform().localPosition().x, 0.5, 1e-3);
  frames(15);  // 1.75
  EXPECT_NEAR(pos().x, 0.75, 1e-3);
  EXPECT_NEAR(other.transform().localPosition().x, 0.25, 1e-3) << "on its way back";
  EXPECT_EQ(engine->tweens().activeCount(), 2u);
}

TEST_F(Tweens, SpeedSetsTheDurationFromTheDistanceAtStart) {
  target->transform().setLocalEulerAngles({0, 0, 0});
  engine->tweens().start(TweenRequest::rotate(*target).z(-90).speed(30).onComplete(*target, "Ping"));
  frames(150);  // 2.5 s of 3
  // 90 degrees at 30 a second take 3 s, so after 2.5 s the angle is -75. It is expected as a
  // signed angle, not as 285.
  EXPECT_NEAR(target->transform().eulerAngles().z, -75, 1e-2);
  EXPECT_EQ(pings(), 0);
  frames(30);
  EXPECT_FLOAT_EQ(target->transform().eulerAngles().z, -90);
  EXPECT_EQ(pings(), 1);

  // The target is the present position, so distance and duration are both zero and the completion
  // must come within one frame.
  engine->tweens().start(TweenRequest::move(*target).to(pos()).speed(5).onComplete(*target, "Ping"));
  frames(1);
  EXPECT_EQ(pings(), 2) << "no distance completes at once";
}

TEST_F(Tweens, ATweenDiesWithItsObjectAndStandsStillWhileFrozen) {
  engine->tweens().start(TweenRequest::move(*target).x(1).seconds(1));
  engine->time().setTimeScale(0);
  frames(30);
  EXPECT_EQ(pos().x, 0);
  engine->time().setTimeScale(1);
  engine->destroy(*target);
  // Two frames are far short of the tween's one second, so an empty list can only come from the
  // destroyed object.
  frames(2);
  EXPECT_EQ(engine->tweens().activeCount(), 0u);
}

TEST_F(Tweens, WorldMovesUnderAParentAndEasesByName) {
  engine::GameObject& parent = engine->createObject("parent");
  parent.transform().setLocalPosition({0, 10, 0});
  target->setParent(&parent, false);
  auto elastic = engine::easeByName("easeOutElastic");
  ASSERT_TRUE(elastic);
  engine->tweens().start(TweenRequest::move(*target).y(15).world().seconds(1).ease(*elastic));
  frames(60);
  EXPECT_FLOAT_EQ(target->transform().position().y, 15);
  // The world height of 15 less the parent's 10 leaves 5 as the local height.
  EXPECT_FLOAT_EQ(pos().y, 5);
  EXPECT_FALSE(engine::easeByName("wobbly"));
}

TEST_F(Tweens, ACompletionThatCancelsAnotherTweenLeavesTheRestAlone) {
  engine::GameObject& slide = labelled("slide");
  engine::GameObject& hud = labelled("hud");
  engine::GameObject& other = labelled("other");
  engine::GameObject& far = labelled("far");
  slide.addComponent<Canceller>().victim = &hud;
  // Started first, so its completion runs before those of hud and other, which end in the same
  // frame. It removes hud's tween while completions are still being handed out.
  engine->tweens().start(TweenRequest::move(slide).x(1).seconds(0.5f).onComplete(slide, "cancelVictim"));
  engine->tweens().start(TweenRequest::move(hud).x(1).seconds(0.5f).onComplete(hud, "Ping"));
  engine->tweens().start(TweenRequest::move(other).x(1).seconds(0.5f).onComplete(other, "Ping"));
  engine->tweens().start(TweenRequest::move(far).x(2).seconds(2).onComplete(far, "Ping"));
  frames(30);
  EXPECT_EQ(calls("hud.Ping"), 0) << "cancelled by an earlier completion of the same frame";
  EXPECT_EQ(calls("other.Ping"), 1);
  // Only far's two-second tween is left: slide and other have ended and hud was cancelled.
  EXPECT_EQ(engine->tweens().activeCount(), 1u);
  frames(30);
  EXPECT_EQ(calls("other.Ping"), 1) << "completed once";
  EXPECT_NEAR(far.transform().localPosition().x, 1, 1e-3) << "the unrelated tween runs on";
  frames(60);
  EXPECT_FLOAT_EQ(far.transform().localPosition().x, 2);
  EXPECT_EQ(calls("far.Ping"), 1);
  EXPECT_EQ(engine->tweens().activeCount(), 0u);
}

TEST_F(Tweens, CompletionsOfOneFrameComeInStartOrderAfterEarlierRemovals) {
  engine::GameObject& quick = labelled("quick");
  std::vector<engine::GameObject*> abc{&labelled("a"), &labelled("b"), &labelled("c")};
  // Ends at frame 15 and leaves the list ahead of the other three. Filling its place with the last
  // tween would turn a, b, c into c, a, b, which the final check would catch.
  engine->tweens().start(TweenRequest::move(quick).x(1).seconds(0.25f));
  for (auto* o : abc) engine->tweens().start(TweenRequest::move(*o).x(1).seconds(1).onComplete(*o, "Ping"));
  frames(60);
  std::vector<std::string> pinged;
  for (const auto& j : journal)
    if (j.ends_with(".Ping")) pinged.push_back(j);
  EXPECT_EQ(pinged, (std::vector<std::string>{"a.Ping", "b.Ping", "c.Ping"}));
}

TEST_F(Tweens, ACompletionCanCancelAndRestartItsOwnObject) {
  engine::GameObject& panel = labelled("panel");
  // The panel is its own victim: the completion cancels both the looping tween on x and the tween
  // that is just completing.
  panel.addComponent<Canceller>().victim = &panel;
  engine->tweens().start(TweenRequest::move(panel).x(1).seconds(0.5f).loop(TweenLoop::Loop));
  engine->tweens().start(TweenRequest::move(panel).y(1).seconds(0.5f).onComplete(panel, "cancelVictim"));
  frames(30);
  EXPECT_EQ(engine->tweens().activeCount(), 0u) << "the looping tween went with it";
  frames(30);
  EXPECT_EQ(engine->tweens().activeCount(), 0u);
}

}  // namespace
