// The truck and its trailer braked as hard as they go while the wheel is turned, at
// the speeds a road is driven, on the level and on the map's steepest grades: the
// trailer brakes with the truck, the wheels never lock and the stability assist
// holds the truck's yaw, so it never jack-knifes and never turns far off its road.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/physics/physics_fixture.h"

using namespace physics_fixture;
using engine::Vec3;

namespace {

constexpr float kRadToDeg = 57.29578f;

// A plane `size` m square that falls by `grade` (rise over run) towards +z.
engine::GameObject& slope(engine::Engine& e, float grade, float size) {
  engine::GameObject& g = e.createObject("Ground");
  g.transform().setPosition({-size / 2, 0, -size / 2});
  auto& t = g.addComponent<engine::Terrain>();
  const int n = 9;
  std::vector<float> h(n * n);
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) h[r * n + c] = -grade * size * static_cast<float>(r) / (n - 1);
  t.setHeights(n, n, size / (n - 1), h);
  g.addComponent<engine::Collider>().shape = engine::ColliderShape::Terrain;
  return g;
}

float yawOf(const engine::GameObject& o) {
  const Vec3 f = o.transform().forward();
  return std::atan2(f.x, f.z) * kRadToDeg;
}

struct Outcome {
  float truckTurn = 0;  // degrees, the most the truck turned from its road
  float bend = 0;       // degrees, the most the hitch folded (yaw of the truck against the trailer)
  float stoppedIn = 0;  // s from full brake to a standstill
};

// Up to `kmh` straight down +z, then full brake with the wheel held at `steer`.
Outcome brakeInACurve(float kmh, float steer, float grade) {
  auto e = makeEngine();
  const float size = 1600;
  slope(*e, grade, size);
  const float z0 = -size / 2 + 40;
  engine::GameObject& rig = truck(*e, {0, 2.2f - grade * 40, z0});
  engine::GameObject& cart = trailer(*e, rig);
  auto& vc = rig.get<engine::VehicleController>();
  vc.steeringWheelControl = true;
  run(*e, 60);
  vc.throttle = 1;
  for (int i = 0; i < 60 * 60 && vc.speed() < kmh; ++i) run(*e, 1);
  EXPECT_GE(vc.speed(), kmh - 1) << "never reached its speed";
  const float road = yawOf(rig);
  vc.throttle = 0;
  vc.brake = 1;
  vc.steer = steer;
  Outcome out;
  for (int i = 0; i < 60 * 20; ++i) {
    run(*e, 1);
    out.truckTurn = std::max(out.truckTurn, std::abs(std::remainder(yawOf(rig) - road, 360.0f)));
    out.bend = std::max(out.bend, std::abs(std::remainder(yawOf(rig) - yawOf(cart), 360.0f)));
    if (std::abs(vc.speed()) < 0.5f) {
      out.stoppedIn = static_cast<float>(i + 1) / 60;
      break;
    }
  }
  return out;
}

TEST(BrakingInACurve, NeverJackKnifesNorTurnsFarFromTheRoad) {
  struct Case {
    float kmh, steer, grade;
  };
  // Road speeds, half and full lock either way, level and the steepest climb and
  // descent a road has (9 %).
  const Case cases[] = {
      {40, 1, 0},      {60, 1, 0},      {80, 1, 0},      {60, -1, 0},   {60, 0.5f, 0}, {80, -0.5f, 0},
      {40, 1, 0.09f},  {60, 1, 0.09f},  {80, -1, 0.09f}, {60, 0.5f, 0.09f},  // descents
      {40, 1, -0.09f}, {60, -1, -0.09f}, {60, 0.5f, -0.09f},  // climbs
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kmh) + " km/h, steer " + std::to_string(c.steer) + ", grade " +
                 std::to_string(c.grade));
    const Outcome o = brakeInACurve(c.kmh, c.steer, c.grade);
    // The table, as a benchmark would print it.
    std::printf("%3.0f km/h  steer %+4.1f  grade %+5.2f: truck turned %4.1f deg, hitch %4.1f deg, stopped in %.2f s\n",
                c.kmh, c.steer, c.grade, o.truckTurn, o.bend, o.stoppedIn);
    EXPECT_LT(o.truckTurn, 45) << "turned off its road";
    EXPECT_LT(o.bend, 45) << "jack-knifed";
    // Still brakes hard: at least 0.4 g on the level (80 km/h in under 6 s).
    EXPECT_GT(o.stoppedIn, 0) << "never stopped";
    EXPECT_LT(o.stoppedIn, c.kmh / 3.6f / (0.4f * 9.81f) + (c.grade > 0 ? 2.5f : 0.0f));
  }
}

// Braking in a straight line stays straight.
TEST(BrakingInACurve, StraightBrakingStaysStraight) {
  for (float grade : {0.0f, 0.09f}) {
    SCOPED_TRACE(grade);
    const Outcome o = brakeInACurve(70, 0, grade);
    EXPECT_LT(o.truckTurn, 2);
    EXPECT_LT(o.bend, 2);
  }
}

}  // namespace
