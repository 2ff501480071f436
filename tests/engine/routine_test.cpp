/*
 * Checks on which frame an engine routine resumes, by noting the frame count at each step of a
 * Waiter's routines. The fixture owns the engine, one object with a Waiter, and the list its marks
 * go to; a test starts routines, steps frames of 1/60 s and looks the marks up by name. Frozen
 * time, a deactivated or destroyed object and a failure inside a routine are tried this way. The
 * last test follows a delayed call through a Spy's journal instead.
 */
#include <gtest/gtest.h>

#include "support/spy.h"

namespace {

// Notes the frame on which each step of its routines resumed.
class Waiter : public engine::Component {
 public:
  static constexpr const char* kTypeName = "Waiter";
  std::vector<std::pair<std::string, uint64_t>>* marks = nullptr;

  void mark(const char* what) { marks->emplace_back(what, engine().time().frameCount()); }
  engine::Routine game(float s) {
    co_await engine::WaitSeconds{s};
    mark("game");
  }
  engine::Routine real(float s) {
    co_await engine::WaitRealSeconds{s};
    mark("real");
  }
  engine::Routine frame() {
    mark("before");
    co_await engine::NextFrame{};
    mark("after");
  }
  engine::Routine touchesMissing() {
    co_await engine::NextFrame{};
    // Comes after a wait, so the lookup fails while a frame is resuming the routine, not inside
    // StartCoroutine.
    engine().find("Nowhere");
    mark("unreachable");
  }
};

class Routines : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = testing_support::makeEngine();
    engine->registry().add<Waiter>();
    owner = &engine->createObject("owner");
    waiter = &owner->addComponent<Waiter>();
    waiter->marks = &marks;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine->frame(1 / 60.f);
  }
  uint64_t frameOf(const std::string& what) const {
    // The first mark under the name wins. A step never reached gives 0, which no mark made during
    // a frame can equal, since the first frame already counts 1.
    for (auto& [w, f] : marks)
      if (w == what) return f;
    return 0;
  }
  std::unique_ptr<engine::Engine> engine;
  engine::GameObject* owner = nullptr;
  Waiter* waiter = nullptr;
  std::vector<std::pair<std::string, uint64_t>> marks;
};

TEST_F(Routines, AWaitEndsOnTheFirstFrameItsTimeIsUp) {
  waiter->StartCoroutine(waiter->game(1.0f));
  waiter->StartCoroutine(waiter->frame());
  EXPECT_EQ(frameOf("before"), 0u) << "a routine runs at once to its first wait";
  frames(61);
  EXPECT_EQ(frameOf("after"), 1u);
  EXPECT_EQ(frameOf("game"), 60u) << "1 s at 1/60 s a frame is 60 frames";
}

TEST_F(Routines, GameTimeWaitsStandStillWhileFrozenRealTimeWaitsRunOn) {
  engine->time().setTimeScale(0);
  waiter->StartCoroutine(waiter->game(0.5f));
  waiter->StartCoroutine(waiter->real(0.5f));
  frames(120);
  EXPECT_EQ(frameOf("real"), 30u);
  EXPECT_EQ(frameOf("game"), 0u);
  engine->time().setTimeScale(1);
  // The frozen 120 frames took nothing off the wait: 0.5 s at 1/60 s is still 30 frames, so it
  // ends on 120 + 30 = 150.
  frames(30);
  EXPECT_EQ(frameOf("game"), 150u);
}

TEST_F(Routines, RoutinesEndWithTheirObjectAndNeverResume) {
  waiter->StartCoroutine(waiter->game(0.1f));
  waiter->StartCoroutine(waiter->real(0.1f));
  owner->SetActive(false);
  EXPECT_EQ(engine->routines().waitingCount(), 0u) << "deactivation ends the routines";
  owner->SetActive(true);
  waiter->StartCoroutine(waiter->game(0.1f));
  // Destroyed with a wait of 6 frames pending; the 20 frames that follow run well past its end.
  engine->destroy(*owner);
  frames(20);  // the object and its component are gone: nothing may touch them
  EXPECT_TRUE(marks.empty());
  EXPECT_EQ(engine->routines().waitingCount(), 0u);
}

TEST_F(Routines, AMissingObjectEndsTheRoutineWithOneErrorLine) {
  std::vector<std::string> errors;
  engine->log().addSink([&](engine::LogLevel l, std::string_view t) {
    if (l == engine::LogLevel::Error) errors.emplace_back(t);
  });
  waiter->StartCoroutine(waiter->touchesMissing());
  waiter->StartCoroutine(waiter->game(0.1f));
  frames(10);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("on 'owner'"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("'Nowhere'"), std::string::npos) << errors[0];
  EXPECT_EQ(frameOf("game"), 6u) << "other routines go on";
  EXPECT_EQ(engine->routines().waitingCount(), 0u);
}

TEST_F(Routines, DelayedCallsRunByNameAndSurviveDeactivation) {
  std::vector<std::string> journal;
  testing_support::Spy::journal = &journal;
  auto& spy = engine->createObject("spyhost").addComponent<testing_support::Spy>();
  spy.label = "s";
  spy.Invoke("Ping", 0.5f);
  spy.gameObject().SetActive(false);
  // 29 frames make about 0.483 s, short of the 0.5 s asked for; the 30th brings the call.
  frames(29);
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "s.Ping"), 0);
  frames(1);
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "s.Ping"), 1);
  // The pointer is static and the journal local, so it is cleared before the journal goes.
  testing_support::Spy::journal = nullptr;
}

}  // namespace
