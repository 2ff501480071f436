/*
 * Drives cars and a truck over flat ground and checks how they settle, speed up, steer, brake and
 * back up. A test places a vehicle, usually runs some frames so it comes to rest on its wheels,
 * then sets throttle, steer or brake on the controller. Those inputs stay set over later runs
 * until the test changes them. Results are read back from the controller's speed, the body's
 * velocity and the transform, which have to agree.
 */
#include <gtest/gtest.h>

#include "tests/engine/physics/physics_fixture.h"

using namespace physics_fixture;
using engine::Vec3;

namespace {

class VehicleControllerTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, and the engine member is initialised before
  // SetUp runs, so no vehicle or held key carries over between tests.
  void SetUp() override { flatGround(*e, 1000); }
  std::unique_ptr<engine::Engine> e = makeEngine();
};

// Degrees from +z, growing towards +x: forward (1, 0, 0) gives atan2(1, 0), or 90. The result
// jumps between 180 and -180, so subtracting two headings works only while the turn doesn't cross
// straight back.
float heading(const engine::GameObject& o) {
  Vec3 f = o.transform().forward();
  return std::atan2(f.x, f.z) * 57.29578f;
}

TEST_F(VehicleControllerTest, CarSettlesThenAcceleratesTurnsAndStops) {
  auto& v = car(*e, {0, 0.96f, 0});
  auto& vc = v.get<engine::VehicleController>();
  auto& body = v.get<engine::RigidBody>();
  run(*e, 120);
  EXPECT_NEAR(v.transform().position().y, 0.96f, 0.05f);  // rides where it was placed
  EXPECT_LT(body.velocity().length(), 0.01f);
  EXPECT_EQ(body.wheels().size(), 4u);
  for (const auto& w : body.wheels()) EXPECT_TRUE(w.grounded);

  vc.throttle = 1;
  run(*e, 180);
  EXPECT_GT(vc.speed(), 45.0f);  // km/h after 3 s: a quick car
  EXPECT_GT(v.transform().position().z, 20.0f);
  EXPECT_NEAR(v.transform().position().x, 0, 0.1f);  // straight ahead is +z
  // The body reports m/s and the controller km/h, hence 3.6.
  EXPECT_NEAR(body.velocity().length() * 3.6f, vc.speed(), 1.0f);

  vc.throttle = 0.5f;
  vc.steer = 1;  // right
  vc.steeringWheelControl = true;
  float before = heading(v);
  run(*e, 60);
  EXPECT_GT(vc.steerAngle(), 5.0f);
  EXPECT_GT(heading(v) - before, 20.0f);  // turned right (clockwise seen from above)
  EXPECT_NEAR(std::abs(v.transform().eulerAngles().z), 0, 5.0f);  // and stayed upright

  vc.throttle = 0;
  vc.steer = 0;
  vc.brake = 1;
  run(*e, 180);
  EXPECT_LT(std::abs(vc.speed()), 0.5f);
  EXPECT_LT(body.velocity().length(), 0.05f);
  Vec3 stopped = v.transform().position();
  run(*e, 60);
  EXPECT_LT((v.transform().position() - stopped).length(), 0.01f);
}

TEST_F(VehicleControllerTest, ReverseThrottleBacksUpSlowly) {
  auto& v = car(*e, {0, 0.96f, 0});
  auto& vc = v.get<engine::VehicleController>();
  run(*e, 60);
  vc.throttle = -1;
  run(*e, 300);
  EXPECT_LT(vc.speed(), -10.0f);
  // Reverse is held to a quarter of the top speed, with 2 km/h of slack.
  EXPECT_GT(vc.speed(), -vc.maxSpeed / 4 - 2);
  EXPECT_LT(v.transform().position().z, -5.0f);
}

TEST_F(VehicleControllerTest, TruckIsHeavierAndSlowerThanTheCar) {
  auto& c = car(*e, {0, 0.96f, 0});
  auto& t = truck(*e, {30, 2.1f, 0});
  run(*e, 120);
  EXPECT_NEAR(t.transform().position().y, 2.1f, 0.08f);
  auto& cc = c.get<engine::VehicleController>();
  auto& tc = t.get<engine::VehicleController>();
  cc.throttle = tc.throttle = 1;
  run(*e, 240);
  EXPECT_GT(cc.speed(), tc.speed() * 1.3f);
  EXPECT_GT(tc.speed(), 30.0f);
  // Stopping from the same speed takes the truck longer.
  cc.throttle = tc.throttle = 0;
  cc.brake = tc.brake = 1;
  auto& c2 = car(*e, {-30, 0.96f, 0});
  auto& t2 = truck(*e, {60, 2.1f, 0});
  run(*e, 60);
  auto& c2c = c2.get<engine::VehicleController>();
  auto& t2c = t2.get<engine::VehicleController>();
  // 15 m/s is 54 km/h, given to both directly so that their different acceleration plays no part
  // in the stopping times.
  c2.get<engine::RigidBody>().setVelocity({0, 0, 15});
  t2.get<engine::RigidBody>().setVelocity({0, 0, 15});
  c2c.brake = t2c.brake = 1;
  // Zero means not stopped yet, which is why frames count from 1. A truck that never stops within
  // 600 frames keeps 0 and fails the comparison below.
  int carFrames = 0, truckFrames = 0;
  for (int i = 1; i <= 600 && !(carFrames && truckFrames); ++i) {
    run(*e, 1);
    if (!carFrames && std::abs(c2c.speed()) < 1) carFrames = i;
    if (!truckFrames && std::abs(t2c.speed()) < 1) truckFrames = i;
  }
  EXPECT_GT(truckFrames, carFrames);
  EXPECT_LT(carFrames, 120);
}

// The settings pick the steering source; the others are ignored.
TEST_F(VehicleControllerTest, SteeringComesFromTheSourceTheSettingsPick) {
  struct Case {
    const char* name;
    bool tilt, wheel;
    const char* key;
    // Tilt counts double and is then clamped: 0.25 steers 0.5, while -0.9 would be -1.8 and
    // becomes -1.
    float tiltValue, steer, expected;
  } cases[] = {
      {"right key", false, false, "right", 0, 0, 1},
      {"left key", false, false, "left", 0, 0, -1},
      {"no key: the held steer", false, false, nullptr, 0.3f, -0.4f, -0.4f},
      {"tilt right", true, false, "left", 0.25f, -1, 0.5f},
      {"tilt clamps", true, false, nullptr, -0.9f, 0, -1},
      {"wheel", false, true, "left", 0.9f, 0.7f, 0.7f},
  };
  auto& v = car(*e, {0, 0.96f, 0});
  auto& vc = v.get<engine::VehicleController>();
  for (const auto& c : cases) {
    vc.steerByTilt = c.tilt;
    vc.steeringWheelControl = c.wheel;
    vc.steer = c.steer;
    e->input().setTilt(c.tiltValue);
    if (c.key) e->input().keyDown(c.key);
    EXPECT_FLOAT_EQ(vc.steeringInput(), c.expected) << c.name;
    // Released so that the next case doesn't see this key still held.
    if (c.key) e->input().keyUp(c.key);
  }
}

TEST_F(VehicleControllerTest, TiltTurnsTheCarOnTheRoad) {
  auto& v = car(*e, {0, 0.96f, 0});
  auto& vc = v.get<engine::VehicleController>();
  vc.steerByTilt = true;
  run(*e, 30);
  vc.throttle = 0.6f;
  // Doubled, this is full left lock.
  e->input().setTilt(-0.5f);  // tilted left
  float before = heading(v);
  run(*e, 120);
  EXPECT_LT(heading(v) - before, -20.0f);
}

TEST_F(VehicleControllerTest, HeldVehicleStaysAndDrivesOnOnceReleased) {
  auto& v = car(*e, {0, 0.96f, 0});
  auto& vc = v.get<engine::VehicleController>();
  auto& body = v.get<engine::RigidBody>();
  run(*e, 60);
  body.setKinematic(true);
  vc.throttle = 1;
  run(*e, 60);
  EXPECT_NEAR(v.transform().position().z, 0, 1e-3f);
  EXPECT_EQ(vc.speed(), 0);
  // Placed while held, then released: it drives off from the new spot.
  v.transform().setLocalPosition({100, 0.96f, 100});
  // One frame passes at the new place while the body is still kinematic. The throttle is still 1,
  // so after release it drives on from z = 100.
  run(*e, 1);
  body.setKinematic(false);
  run(*e, 120);
  EXPECT_GT(v.transform().position().z, 105.0f);
  EXPECT_NEAR(v.transform().position().y, 0.96f, 0.1f);
}

}  // namespace
