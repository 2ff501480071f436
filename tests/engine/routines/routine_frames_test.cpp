// A wait begun during a frame ends in a later frame, even a wait of no time at all,
// and even when it is the first wait that frame begins; a wait begun between frames
// ends in the coming one. Each case runs alone, so its wait is the frame's first.
#include <gtest/gtest.h>

#include <string>

#include "support/spy.h"

namespace {

// Starts its routine in its first Update (or at once, from the test).
class Sleeper : public engine::Component {
 public:
  static constexpr const char* kTypeName = "Sleeper";
  float seconds = 0;
  bool startInUpdate = true;
  int64_t startedAt = -1, resumedAt = -1;
  void Update() override {
    if (startInUpdate && startedAt < 0) begin();
  }
  void begin() {
    startedAt = static_cast<int64_t>(engine().time().frameCount());
    StartCoroutine(sleep());
  }
  engine::Routine sleep() {
    co_await engine::WaitSeconds{seconds};
    resumedAt = static_cast<int64_t>(engine().time().frameCount());
  }
};

TEST(RoutineFrames, AWaitBegunInAFrameEndsInALaterOne) {
  struct Case {
    const char* name;
    float seconds;
    bool inUpdate;
    int64_t framesAfterStart;  // the frame it resumes in, counted from the one it began in
  };
  const float dt = 1.0f / 60.0f;
  for (const Case& c : {Case{"no time, from an Update", 0, true, 1}, Case{"one frame's time, from an Update", dt, true, 1},
                        Case{"two frames' time, from an Update", 2 * dt, true, 2},
                        Case{"no time, between frames", 0, false, 1}}) {
    SCOPED_TRACE(c.name);
    auto e = testing_support::makeEngine();
    e->registry().add<Sleeper>();
    auto& s = e->createObject("sleeper").addComponent<Sleeper>();
    s.seconds = c.seconds;
    s.startInUpdate = c.inUpdate;
    if (!c.inUpdate) s.begin();
    for (int i = 0; i < 5; ++i) e->frame(dt);
    ASSERT_GE(s.startedAt, 0);
    EXPECT_EQ(s.resumedAt, s.startedAt + c.framesAfterStart);
  }
}

}  // namespace
