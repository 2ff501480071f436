// Level 1 played with real driving on the gameplay map: the gate across the first
// road, the obstacle and the pond beside its start, and a delivery point met on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/packages/vehicles.h"
#include "game/gameplay/LevelTable.h"
#include "mission_support.h"
#include "support/level_placements.h"

using namespace missions_test;
using engine::Vec3;

namespace {

constexpr const char* kHazards[] = {"Gate1", "Obstacle1", "Water1"};
constexpr float kTruckRide = 2.095f;  // m, the truck's origin above the ground

float groundAt(app::Session& s, float x, float z) {
  return anyNamed(s, "Terrain").get<engine::Terrain>().heightAt(x, z);
}

// Level 1's heading on the ground plane: where the truck starts out towards.
Vec3 level1Heading() {
  const float yaw = game::gameplay::levelRow(1)->placements[0].rotation.y * 3.14159265f / 180;
  return {std::sin(yaw), 0, std::cos(yaw)};
}

// Puts the truck (its trailer comes along) on the ground `metres` short of `target`,
// facing it along level 1's heading, the way the stages place vehicles.
void placeTruckBefore(app::Session& s, Vec3 target, float metres) {
  const Vec3 f = level1Heading();
  const float x = target.x - f.x * metres, z = target.z - f.z * metres;
  const float yaw = game::gameplay::levelRow(1)->placements[0].rotation.y;
  controller(s).moveDeliveryPoint("Player_Truck", {x, groundAt(s, x, z) + kTruckRide + 0.05f, z},
                                  {0, yaw, 0});
  run(s, "frames 1");
}

Vec3 positionOf(app::Session& s, std::string_view name) {
  return anyNamed(s, name).transform().position();
}
float gameOverY(app::Session& s) { return anyNamed(s, "GameOver").transform().localPosition().y; }
float barrierX(app::Session& s) { return anyNamed(s, "Gate1_Barrier").transform().eulerAngles().x; }
bool gateOpened(app::Session& s) {
  return testing_support::component(s, "Gate1", "gateScript")["firstTime"];
}

TEST(DrivingLevel1, HazardsStandOnTheMapClearOfEveryPlacement) {
  auto s = startLevel(1);
  for (const char* name : kHazards) {
    SCOPED_TRACE(name);
    const Vec3 at = positionOf(*s, name);
    const auto& box = anyNamed(*s, name).get<engine::Collider>();
    if (std::string_view(name).starts_with("Water")) {
      // A pond lies in its basin: the surface (drawn 0.05 m over it) a metre or so
      // over the ground in its middle.
      const float depth = at.y + 0.05f - groundAt(*s, at.x, at.z);
      EXPECT_GT(depth, 0.8f);
      EXPECT_LT(depth, 1.6f);
    } else {
      // Resting on the ground: its centre half its height up for a solid, at it for a volume.
      const float lift = box.isTrigger ? 0 : box.size.y / 2;
      EXPECT_NEAR(at.y - lift, groundAt(*s, at.x, at.z), 0.05f);
    }
    // Nothing placed within a truck and trailer's length (13 m) of its box.
    for (const Vec3& p : testing_support::levelPlacements()) {
      const float dx = std::max(std::abs(p.x - at.x) - box.size.x / 2, 0.0f);
      const float dz = std::max(std::abs(p.z - at.z) - box.size.z / 2, 0.0f);
      EXPECT_GT(std::hypot(dx, dz), 13) << "placement at " << p.x << ", " << p.z;
    }
  }
}

// Straight ahead from the start: the gate opens once (to -50 degrees over 2 s) as
// the truck's nose enters its trigger, well before the boom, which is open by the
// time the truck gets there; it drives through at full throttle, never slowed, and
// on past the obstacle and the pond without meeting them.
TEST(DrivingLevel1, StraightAheadOpensTheGateOnceAndMeetsNoHazard) {
  auto s = startLevel(1);
  const Vec3 gate = positionOf(*s, "Gate1");
  run(*s, "drive 1 0 0");
  ASSERT_TRUE(runUntil(*s, [&] { return gateOpened(*s); }, 15 * 60)) << "never reached the gate";
  const Vec3 truck = positionOf(*s, "Player_Truck");
  EXPECT_GT(truck.x - gate.x, 40) << "opened with the boom still far ahead";
  run(*s, "wait 1");
  EXPECT_NEAR(barrierX(*s), -25, 1) << "linear, half way";
  run(*s, "wait 1.02");
  EXPECT_FLOAT_EQ(barrierX(*s), -50);
  EXPECT_GT(positionOf(*s, "Player_Truck").x - gate.x, 3.5f + 10) << "open before the truck's nose got near";
  // Through the gate and the trailer past it: the truck only ever gathers speed.
  float last = 0, slowest = 1e9f;
  for (int i = 0; i < 6 * 60 && positionOf(*s, "Model_Trailer").x > gate.x - 10; ++i) {
    run(*s, "frames 1");
    const float v = anyNamed(*s, "Player_Truck").get<engine::VehicleController>().speed();
    slowest = std::min(slowest, v - last);
    last = v;
  }
  EXPECT_LT(positionOf(*s, "Model_Trailer").x, gate.x - 10) << "never got through";
  EXPECT_GT(slowest, -0.5f) << "km/h lost in a frame: something held it back";
  run(*s, "wait 2");
  EXPECT_FALSE(flags().gameover);
  EXPECT_FLOAT_EQ(gameOverY(*s), 20);

  // Driving at it a second time turns nothing: the closed boom holds the truck.
  anyNamed(*s, "Gate1_Barrier").transform().setEulerAngles({0, 0, 0});
  placeTruckBefore(*s, gate, 20);
  run(*s, "wait 6");
  EXPECT_FLOAT_EQ(barrierX(*s), 0);
  EXPECT_GT(positionOf(*s, "Player_Truck").x, gate.x) << "through a closed gate";
  EXPECT_FALSE(flags().gameover);
  EXPECT_TRUE(errors(*s).empty());
}

// At any speed the road is driven, the boom stands clear above a vehicle's roof by
// the time its nose, entering the trigger, has reached the boom: the trigger's reach
// against the barrier's 2 s swing, for the truck (a metre off the lane's middle) and
// the car, from the scene's own placement of the gate.
TEST(DrivingLevel1, AtTheRoadsSpeedTheGateIsOpenOutOfTheWayOnArrival) {
  auto s = startLevel(1);
  engine::GameObject& gateObj = anyNamed(*s, "Gate1");
  engine::GameObject& boom = anyNamed(*s, "Gate1_Barrier");
  const auto& trigger = gateObj.get<engine::Collider>();
  ASSERT_TRUE(trigger.isTrigger);
  const Vec3 gate = gateObj.transform().position();
  // Level 1's truck comes from +x; the trigger's face towards it, from the boom.
  const float reach = trigger.center.x + trigger.size.x / 2;
  const float hingeZ = boom.transform().position().z - gate.z;  // across the road, m
  const float hingeY = boom.transform().position().y - groundAt(*s, gate.x, gate.z);
  EXPECT_GT(trigger.center.x - trigger.size.x / 2, -trigger.size.x) << "reaches past the boom too";
  EXPECT_GT(std::abs(hingeZ), 4 + 1) << "the hinge post stands off the 8 m road";
  const float startNose = game::gameplay::levelRow(1)->placements[0].position.x - 3.5f;
  EXPECT_GT(startNose - (gate.x + reach), 0.5f) << "the truck starts outside the trigger";
  struct Vehicle {
    const char* name;
    float kmh, roof, halfWidth;  // top speed, m above the ground, m
  };
  for (const Vehicle& v : {Vehicle{"truck", 90, 3.6f, 1.25f}, Vehicle{"car", 120, 1.7f, 0.95f}}) {
    for (float kmh = 20; kmh <= v.kmh; kmh += 10) {
      SCOPED_TRACE(std::string(v.name) + " at " + std::to_string(kmh) + " km/h");
      const float seconds = reach / (kmh / 3.6f);
      const float angle = std::min(seconds / 2, 1.0f) * 50 * 3.14159265f / 180;
      // The boom's underside over the vehicle's side nearer the hinge, a metre off the middle.
      const float across = std::abs(hingeZ) - v.halfWidth - 1;
      const float underside = hingeY + across * std::tan(angle) - 0.15f / std::cos(angle);
      EXPECT_GT(underside, v.roof + 0.2f);
    }
  }
}

TEST(DrivingLevel1, DrivingIntoTheObstacleCrashesOnce) {
  auto s = startLevel(1);
  placeTruckBefore(*s, positionOf(*s, "Obstacle1"), 15);
  run(*s, "drive 1 0 0");
  ASSERT_TRUE(runUntil(*s, [] { return flags().gameover; }, 10 * 60)) << "no crash";
  const double t0 = now(*s);
  EXPECT_TRUE(controller(*s).onetime) << "HUD hidden";
  run(*s, "wait 1.03");
  EXPECT_FLOAT_EQ(gameOverY(*s), 0) << "panel in";
  run(*s, "wait 0.9");  // 1.93 s
  EXPECT_FLOAT_EQ(s->engine().time().timeScale(), 1);
  run(*s, "wait 0.1");
  EXPECT_FLOAT_EQ(s->engine().time().timeScale(), 0);
  EXPECT_TRUE(s->engine().platform().audioPaused());
  run(*s, "wait 2");
  // One crash, one panel slide, one advert; the truck went no further.
  auto ads = advertTimes(*s);
  ASSERT_EQ(ads.size(), 1u);
  EXPECT_NEAR(ads[0] - t0, 1.5, 3 * kFrame);
  const float gap = positionOf(*s, "Player_Truck").x - positionOf(*s, "Obstacle1").x;
  EXPECT_GT(gap, 3.5f) << "stopped against it, nose (3.5 m ahead) to its face (1 m)";
  EXPECT_LT(gap, 5.5f);
  EXPECT_TRUE(errors(*s).empty());
}

TEST(DrivingLevel1, DrivingIntoThePondEndsTheRun) {
  auto s = startLevel(1);
  auto& camera = anyNamed(*s, "MainVehicleCamera").get<engine::VehicleCamera>();
  placeTruckBefore(*s, positionOf(*s, "Water1"), 20);
  run(*s, "drive 1 0 0");
  ASSERT_TRUE(runUntil(*s, [] { return flags().gameover; }, 10 * 60)) << "never reached the water";
  const double t0 = now(*s);
  EXPECT_EQ(camera.target.get(), nullptr) << "the camera lets the truck sink";
  EXPECT_TRUE(controller(*s).onetime) << "HUD hidden";
  run(*s, "wait 0.53");
  EXPECT_FLOAT_EQ(gameOverY(*s), 0) << "panel in";
  run(*s, "wait 0.4");  // 0.93 s
  EXPECT_FLOAT_EQ(s->engine().time().timeScale(), 1);
  run(*s, "wait 0.1");
  EXPECT_FLOAT_EQ(s->engine().time().timeScale(), 0);
  run(*s, "wait 2");
  auto ads = advertTimes(*s);
  ASSERT_EQ(ads.size(), 1u) << "one entry, one sequence";
  EXPECT_NEAR(ads[0] - t0, 1.0, 3 * kFrame);
  EXPECT_TRUE(errors(*s).empty());
}

TEST(DrivingLevel1, DrivingIntoTheDeliveryPointArrivesOnce) {
  auto s = startLevel(1);
  const Vec3 start = positionOf(*s, "Player_Truck"), f = level1Heading();
  const float x = start.x + f.x * 20, z = start.z + f.z * 20;
  controller(*s).moveDeliveryPoint("DeliveryPoint", {x, groundAt(*s, x, z) + 3.05f, z}, {0, 0, 0});
  run(*s, "drive 1 0 0");
  ASSERT_TRUE(runUntil(*s, [] { return flags().Counter > 0; }, 10 * 60)) << "never arrived";
  // Off the pedal: the car it hands over to would drive on into its own leg's point.
  run(*s, "drive 0 0 1");
  EXPECT_EQ(flags().Counter, 1);
  EXPECT_TRUE(delivery(*s, "Player_Truck").onetime);
  EXPECT_TRUE(kinematic(*s, "Player_Truck")) << "held for the stage";
  EXPECT_TRUE(anyNamed(*s, "FadeImage").activeSelf()) << "the stage fade starts";
  run(*s, "wait 3");
  EXPECT_EQ(flags().Counter, 1);
  EXPECT_FALSE(flags().gameover);
  EXPECT_TRUE(errors(*s).empty());
}

}  // namespace
