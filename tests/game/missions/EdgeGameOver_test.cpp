// Leaving the map: past the berm and off the grid, or fallen through the ground,
// a driven vehicle ends the run the way water does, once.
#include <gtest/gtest.h>

#include "engine/packages/vehicles.h"
#include "game/missions/EdgeGameOver.h"
#include "mission_support.h"

using namespace missions_test;
using engine::Vec3;

namespace {

float gameOverY(app::Session& s) { return anyNamed(s, "GameOver").transform().localPosition().y; }

TEST(EdgeGameOver, ABermRunsRoundTheMap) {
  auto s = startLevel(1);
  const auto& t = anyNamed(*s, "Terrain").get<engine::Terrain>();
  // Along every side the outermost samples stand well above those 20 m in.
  const float xs[] = {-150, 1450}, zs[] = {200, 1900};
  for (float along = 0.1f; along < 1; along += 0.2f) {
    const float x = -150 + 1600 * along, z = 200 + 1700 * along;
    for (float side : xs) EXPECT_GT(t.heightAt(side, z) - t.heightAt(side + (side < 0 ? 20 : -20), z), 6);
    for (float side : zs) EXPECT_GT(t.heightAt(x, side) - t.heightAt(x, side + (side < 1000 ? 20 : -20)), 6);
  }
}

TEST(EdgeGameOver, AVehicleOffTheMapEndsTheRunLikeWater) {
  auto s = startLevel(1);
  auto& camera = anyNamed(*s, "MainVehicleCamera").get<engine::VehicleCamera>();
  // Put past the edge, it falls: the run ends at once, not 15 s later.
  controller(*s).moveDeliveryPoint("Player_Truck", {-170, 60, 900}, {0, -90, 0});
  ASSERT_TRUE(runUntil(*s, [] { return flags().gameover; }, 5)) << "left the map unnoticed";
  const double t0 = now(*s);
  EXPECT_EQ(camera.target.get(), nullptr) << "the camera lets it go";
  EXPECT_TRUE(controller(*s).onetime) << "HUD hidden, countdown halted";
  run(*s, "wait 0.53");
  EXPECT_FLOAT_EQ(gameOverY(*s), 0) << "panel in";
  run(*s, "wait 0.5");
  EXPECT_FLOAT_EQ(s->engine().time().timeScale(), 0);
  run(*s, "wait 2");
  auto ads = advertTimes(*s);
  ASSERT_EQ(ads.size(), 1u) << "once, though it is still off the map";
  EXPECT_NEAR(ads[0] - t0, 1.0, 3 * kFrame);
  EXPECT_TRUE(errors(*s).empty());
}

TEST(EdgeGameOver, FallingThroughTheGroundCountsAsLeavingIt) {
  auto s = startLevel(1);
  const Vec3 at = anyNamed(*s, "Player_Truck").transform().position();
  const float ground = anyNamed(*s, "Terrain").get<engine::Terrain>().heightAt(at.x, at.z);
  controller(*s).moveDeliveryPoint("Player_Truck", {at.x, ground - 20, at.z}, {0, 0, 0});
  ASSERT_TRUE(runUntil(*s, [] { return flags().gameover; }, 5));
}

TEST(EdgeGameOver, NeitherAParkedVehicleNorAWonRunIsEnded) {
  auto s = startLevel(1);
  // The car waits at its holding place, held: never counted whatever its spot.
  run(*s, "wait 1");
  EXPECT_FALSE(flags().gameover);
  flags().win = true;
  controller(*s).moveDeliveryPoint("Player_Truck", {-170, 60, 900}, {0, -90, 0});
  run(*s, "wait 1");
  EXPECT_FALSE(flags().gameover);
  EXPECT_FALSE(anyNamed(*s, "Terrain").get<EdgeGameOver>().fired());
}

}  // namespace
