#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "support/session_fixture.h"

namespace {

// Frames of half a fixed step: the renderer's interpolation factor goes half-way into
// the next step, then back to the start of one once it is taken.
TEST(PhysicsStepFraction, IsHowFarGameTimeHasGoneIntoTheNextFixedStep) {
  app::SessionOptions o = testing_support::sceneOptions("1_Levels");
  o.dt = engine::Physics::kFixedStep / 2;
  app::Session s(o);
  engine::Physics& physics = s.engine().physics();
  EXPECT_FLOAT_EQ(physics.stepFraction(), 0);
  s.frames(1);
  EXPECT_NEAR(physics.stepFraction(), 0.5f, 1e-3);
  s.frames(1);
  EXPECT_NEAR(physics.stepFraction(), 0, 1e-3);
  for (int i = 0; i < 7; ++i) {
    s.frames(1);
    EXPECT_GE(physics.stepFraction(), 0);
    EXPECT_LT(physics.stepFraction(), 1);
  }
}

}  // namespace
