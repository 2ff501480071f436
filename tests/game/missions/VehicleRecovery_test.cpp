// A vehicle that cannot go on (on its side, or held by the berm at the map's edge)
// is put back upright on its leg's road, facing along it; the pause menu's "reset
// vehicle" does it at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/session/session.h"
#include "engine/physics/bodies.h"
#include "engine/physics/vehicle_controller.h"
#include "engine/roads/road_network.h"
#include "game/missions/VehicleRecovery.h"
#include "mission_support.h"

using namespace missions_test;

namespace {

constexpr float kRadToDeg = 57.2957795f;

VehicleRecovery& recovery(app::Session& s) { return s.engine().find("VehicleRecovery").get<VehicleRecovery>(); }

// Distance from `p` to the road of level 1's first leg, and the road's heading there.
std::pair<float, float> offRoad(engine::Vec3 p) {
  std::string error;
  auto roads = engine::RoadNetwork::load(engine::RoadNetwork::fileFor(app::defaultSceneDir(), "2_GamePlay"), error);
  EXPECT_TRUE(roads) << error;
  const engine::Road* road = roads ? roads->find(1, 0) : nullptr;
  // With no road to measure, the huge distance makes the caller's 0.5 m check fail instead of a
  // null road being read.
  if (!road) return {1e9f, 0};
  float best = 1e9f, heading = 0;
  for (size_t i = 0; i + 1 < road->points.size(); ++i) {
    const engine::Vec3 a = road->points[i], b = road->points[i + 1];
    const float dx = b.x - a.x, dz = b.z - a.z, len2 = dx * dx + dz * dz;
    // A repeated point gives a segment of zero length, which would divide by zero below.
    if (len2 <= 0) continue;
    // Projects p onto the segment in the ground plane and clamps to its ends. For a segment from
    // (0, 0) to (10, 0) and p at (13, 4), t is 1.3, clamped to 1, and the distance is hypot(3, 4)
    // = 5.
    const float t = std::clamp(((p.x - a.x) * dx + (p.z - a.z) * dz) / len2, 0.0f, 1.0f);
    const float d = std::hypot(p.x - a.x - t * dx, p.z - a.z - t * dz);
    // The heading follows the order of the road's points: 0 degrees along +z, 90 along +x, the
    // same sense as the truck's yaw. On a tie the earlier segment wins.
    if (d < best) best = d, heading = std::atan2(dx, dz) * kRadToDeg;
  }
  return {best, heading};
}

void expectBackOnTheRoad(app::Session& s) {
  engine::GameObject& truck = s.engine().find("Player_Truck");
  // The y part of the rotated up vector is the cosine of the tilt, so 0.9 allows about 25 degrees
  // of lean.
  const engine::Vec3 up = truck.transform().rotation().rotate({0, 1, 0});
  EXPECT_GT(up.y, 0.9f) << "upright";
  const auto [distance, heading] = offRoad(truck.transform().position());
  EXPECT_LT(distance, 0.5f) << "on the road";
  // The remainder wraps the difference into -180..180: a yaw of 359.5 against a heading of 0
  // counts as -0.5, not 359.5.
  EXPECT_NEAR(std::remainder(truck.transform().eulerAngles().y - heading, 360.0f), 0, 1.0f)
      << "facing along it";
  EXPECT_LT(std::abs(truck.get<engine::VehicleController>().speed()), 1.0f) << "at rest";
}

TEST(VehicleRecovery, OnItsSideForThreeSecondsItIsPutBackUprightOnItsRoadWithAShortFade) {
  auto s = startLevel(1);
  run(*s, "wait 1");
  engine::GameObject& truck = s->engine().find("Player_Truck");
  // Off the road beside the start, lying on its side.
  engine::Transform& t = truck.transform();
  t.setPosition(t.position() + engine::Vec3{12, 2, 0});
  // Keeps the yaw and rolls it 90 degrees, which brings the up vector's y to about 0.
  t.setEulerAngles({0, t.eulerAngles().y, 90});
  run(*s, "wait 2.5");
  EXPECT_EQ(recovery(*s).resets, 0) << "not before 3 s";
  // Had the truck righted itself by now, the reset expected below would have no cause.
  EXPECT_LT(truck.transform().rotation().rotate({0, 1, 0}).y, 0.35f) << "still on its side";
  // 3.2 s in all, so the two waits bracket the 3 s limit.
  run(*s, "wait 0.7");
  ASSERT_EQ(recovery(*s).resets, 1);
  engine::GameObject& fade = anyNamed(*s, "FadeImage");
  EXPECT_TRUE(fade.activeSelf());
  run(*s, "frames 1");
  expectBackOnTheRoad(*s);
  run(*s, "wait 1");
  EXPECT_FALSE(fade.activeSelf()) << "the fade is short";
  // A second later the count is still 1: being put back does not set off another reset.
  EXPECT_EQ(recovery(*s).resets, 1);
}

TEST(VehicleRecovery, PushingAgainstTheEdgeBermPutsItBackOnItsRoad) {
  auto s = startLevel(1);
  run(*s, "wait 1");
  engine::Transform& t = s->engine().find("Player_Truck").transform();
  // Nose into the berm at the west edge of the map.
  t.setEulerAngles({0, -90, 0});
  t.setPosition({-142, 60, 1000});
  run(*s, "frames 1");
  const auto* terrain = s->engine().findComponent<engine::Terrain>();
  t.setPosition({-138, terrain->heightAt(-138, 1000) + 3, 1000});
  run(*s, "drive 1 0 0");
  // At most 480 frames, leaving on the frame of the reset, so a recovery that never comes fails
  // the assertion instead of looping on.
  for (int i = 0; i < 8 * 60 && recovery(*s).resets == 0; ++i) s->frames(1);
  ASSERT_EQ(recovery(*s).resets, 1);
  EXPECT_FALSE(GameManager::Instance().gameover);
  // The throttle must be let go first: the helper expects a speed below 1, and a truck still
  // driven would pull away from its spot.
  run(*s, "drive 0 0 1");
  run(*s, "frames 1");
  expectBackOnTheRoad(*s);
}

TEST(VehicleRecovery, ThePauseMenusResetButtonPutsItBackAndResumes) {
  auto s = startLevel(1);
  engine::Transform& t = s->engine().find("Player_Truck").transform();
  // Moved but not tipped over, so the single reset counted below comes from the button.
  t.setPosition(t.position() + engine::Vec3{9, 1, 4});
  run(*s, "wait 1");
  run(*s, "press Pause");
  run(*s, "wait 1.5");
  run(*s, "press Pause_menu/ResetVehicle");
  EXPECT_EQ(recovery(*s).resets, 1);
  run(*s, "wait 1");
  // Both holds must be gone: the controller's flag cleared and the truck's body no longer
  // kinematic.
  EXPECT_FALSE(controller(*s).onetime) << "driving again";
  EXPECT_FALSE(kinematic(*s, "Player_Truck"));
  expectBackOnTheRoad(*s);
}

}  // namespace
