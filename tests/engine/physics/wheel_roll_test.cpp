// The wheel poses physics hands out for drawing roll the way the vehicle goes:
// between two frames each wheel turns about its axle, its top moving the way the
// car moves, by the distance covered over the wheel's radius.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/physics/physics_fixture.h"

using namespace physics_fixture;
using engine::Quat;
using engine::Vec3;

namespace {

// The turn from `a` to `b` as a rotation vector (axis times radians), world frame.
Vec3 turnBetween(Quat a, Quat b) {
  Quat d = b * a.inverse();
  if (d.w < 0) d = {-d.w, -d.x, -d.y, -d.z};
  const float half = std::acos(std::min(1.0f, d.w));
  const float s = std::sin(half);
  if (s < 1e-6f) return {};
  return Vec3{d.x, d.y, d.z} * (2 * half / s);
}

TEST(WheelRoll, WheelsRollForwardDrivingForwardAndBackReversing) {
  struct Case {
    const char* name;
    float throttle;
  };
  for (const Case& c : {Case{"forward", 1}, Case{"reversing", -1}}) {
    SCOPED_TRACE(c.name);
    auto e = makeEngine();
    flatGround(*e, 1000);
    auto& v = car(*e, {0, 0.96f, 0});
    auto& vc = v.get<engine::VehicleController>();
    auto& body = v.get<engine::RigidBody>();
    run(*e, 30);
    vc.throttle = c.throttle;
    run(*e, 90);
    ASSERT_EQ(body.wheels().size(), 4u);
    const std::vector<engine::WheelState> before = body.wheels();
    const Vec3 from = v.transform().position();
    run(*e, 1);
    const float moved = (v.transform().position() - from).length();
    ASSERT_GT(moved, 0.02f) << "the car is not moving";
    const float along = engine::dot(v.transform().position() - from, v.transform().forward());
    // The top of a wheel moves forward when it rolls forward: a turn about up x forward.
    const Vec3 up = v.transform().up(), forward = v.transform().forward();
    const Vec3 rollAxis = engine::cross(up, forward);
    for (size_t i = 0; i < 4; ++i) {
      SCOPED_TRACE("wheel " + std::to_string(i));
      EXPECT_TRUE(body.wheels()[i].grounded);
      const Vec3 turn = turnBetween(before[i].rotation, body.wheels()[i].rotation);
      const float rolled = engine::dot(turn, rollAxis);
      EXPECT_GT(rolled * along, 0) << "rolled " << rolled << " rad while moving " << along << " m";
      EXPECT_NEAR(std::abs(rolled), moved / vc.wheelRadius, 0.15f * moved / vc.wheelRadius);
    }
  }
}

}  // namespace
