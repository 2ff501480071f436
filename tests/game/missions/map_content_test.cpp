// The gameplay scene's content on the map: every prop, parked car and hazard stands
// on the ground beside the roads, never on one, and is solid; water shows its
// surface; the delivery point has its marker and its minimap icon.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/packages/effects.h"
#include "engine/packages/vehicles.h"
#include "engine/roads/road_network.h"
#include "game/missions/WaterGameOver.h"
#include "mission_support.h"

using namespace missions_test;
using engine::Vec3;

namespace {

// Metres from (x, z) to the nearest road's centre line.
float toRoad(const engine::RoadNetwork& net, float x, float z) {
  float best = 1e9f;
  for (const auto& r : net.roads)
    for (size_t i = 0; i + 1 < r.points.size(); ++i) {
      const Vec3 a = r.points[i], b = r.points[i + 1];
      const float dx = b.x - a.x, dz = b.z - a.z, len2 = dx * dx + dz * dz;
      const float t = len2 > 0 ? std::clamp(((x - a.x) * dx + (z - a.z) * dz) / len2, 0.0f, 1.0f) : 0;
      best = std::min(best, std::hypot(x - a.x - t * dx, z - a.z - t * dz));
    }
  return best;
}

class MapContent : public ::testing::Test {
 protected:
  void SetUp() override {
    s = startLevel(1);
    std::string error;
    auto net = engine::RoadNetwork::load(engine::RoadNetwork::fileFor(app::defaultSceneDir(), "2_GamePlay"), error);
    ASSERT_TRUE(net) << error;
    roads = std::move(*net);
    terrain = &anyNamed(*s, "Terrain").get<engine::Terrain>();
  }
  // Half the diagonal of an object's box on the ground plane.
  static float reach(const engine::Collider& c) { return std::hypot(c.size.x, c.size.z) / 2; }

  std::unique_ptr<app::Session> s;
  engine::RoadNetwork roads;
  engine::Terrain* terrain = nullptr;
};

TEST_F(MapContent, PropsAndParkedCarsStandSolidOnTheGroundBesideTheRoads) {
  int counted = 0;
  for (const char* group : {"LPlay_1", "LPlay_2", "LPlay_3", "LPlay_4", "LPlay_5", "LPlay_6", "LPlay_7",
                            "LPlay_8", "PCars_1", "PCars_2", "PCars_3", "PCars_4", "StageProps"}) {
    const auto& kids = anyNamed(*s, group).children();
    EXPECT_FALSE(kids.empty()) << group;
    for (const engine::GameObject* o : kids) {
      SCOPED_TRACE(o->name());
      const auto* box = o->tryGet<engine::Collider>();
      ASSERT_NE(box, nullptr) << "has a collider";
      EXPECT_FALSE(box->isTrigger);
      const Vec3 p = o->transform().position();
      EXPECT_NEAR(p.y - box->size.y / 2, terrain->heightAt(p.x, p.z), 0.3f) << "on the ground";
      // Clear of the 8 m road and a car's width beyond it.
      EXPECT_GT(toRoad(roads, p.x, p.z) - reach(*box), 4 + 2) << "at " << p.x << ", " << p.z;
      ++counted;
    }
  }
  EXPECT_GT(counted, 50);
}

TEST_F(MapContent, ObstaclesLieJustOffTheRoadsAndWaterBesideThem) {
  int obstacles = 0, ponds = 0;
  for (engine::GameObject* o : s->engine().objects()) {
    const auto* box = o->tryGet<engine::Collider>();
    if (!box) continue;
    const Vec3 p = o->transform().position();
    const float d = toRoad(roads, p.x, p.z);
    if (o->compareTag("gameover")) {
      SCOPED_TRACE(o->name());
      ++obstacles;
      // 4 m clear of the 8 m road's edge: only a careless driver meets it.
      EXPECT_GT(d - reach(*box), 4 + 4) << "too near the road";
      EXPECT_LT(d, 40) << "where careless driving meets it";
    } else if (o->tryGet<WaterGameOver>()) {
      SCOPED_TRACE(o->name());
      ++ponds;
      EXPECT_TRUE(box->isTrigger);
      EXPECT_GT(d - reach(*box), 4 + 6);
      EXPECT_LT(d, 60) << "beside a road";
      const auto* surface = o->tryGet<engine::MeshRenderer>();
      ASSERT_NE(surface, nullptr) << "its surface is drawn";
      EXPECT_EQ(surface->mesh, "water");
      EXPECT_EQ(surface->material, "water");
    }
  }
  EXPECT_GE(obstacles, 10);
  EXPECT_GE(ponds, 3);
}

TEST_F(MapContent, TheGateIsSolidAndTheDeliveryPointMarkedAndOnTheMinimap) {
  const auto* barrier = anyNamed(*s, "Gate1_Barrier").tryGet<engine::Collider>();
  ASSERT_NE(barrier, nullptr);
  EXPECT_FALSE(barrier->isTrigger);
  engine::GameObject& point = anyNamed(*s, "DeliveryPoint");
  EXPECT_NE(point.tryGet<engine::MinimapIcon>(), nullptr);
  bool marked = false;
  for (const engine::GameObject* c : point.children())
    if (const auto* m = c->tryGet<engine::MeshRenderer>())
      marked = marked || (m->mesh == "delivery_marker" && m->material == "marker");
  EXPECT_TRUE(marked) << "a marker moves with the delivery point";
}

}  // namespace
