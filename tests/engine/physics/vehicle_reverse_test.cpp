// Reversing: full reverse tops out at a quarter of the forward top speed, and
// letting go of the throttle while rolling backwards coasts (brakes gently), as
// rolling forwards does; only a vehicle all but stopped is held still.
#include <gtest/gtest.h>

#include "tests/engine/physics/physics_fixture.h"

using namespace physics_fixture;

namespace {

TEST(VehicleReverse, TopsOutAtAQuarterOfTopSpeedAndCoastsWhenLetGo) {
  auto e = makeEngine();
  flatGround(*e, 2000);
  auto& v = car(*e, {0, 0.96f, 0});
  auto& vc = v.get<engine::VehicleController>();
  run(*e, 30);
  vc.throttle = -1;
  run(*e, 600);
  const float top = -vc.maxSpeed / 4;  // km/h
  EXPECT_LT(vc.speed(), top * 0.8f) << "not up to reversing speed";
  EXPECT_GT(vc.speed(), top * 1.05f) << "faster than a quarter of top speed backwards";
  vc.throttle = 0;
  run(*e, 12);
  EXPECT_LT(vc.speed(), top * 0.6f) << "held still at once instead of coasting";
}

}  // namespace
