// The scenery the gameplay map ships with, measured against the map: nothing on a
// road, a yard, a pond or the berm, everything standing on the ground, trees along
// the roads; and a tree as a player meets it, a solid obstacle that ends no run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/scenery/scenery.h"
#include "support/shipped_map.h"

namespace {

using engine::Vec3;

float segmentDistance(float x, float z, Vec3 a, Vec3 b) {
  const float dx = b.x - a.x, dz = b.z - a.z, l = dx * dx + dz * dz;
  const float t = l > 0 ? std::clamp(((x - a.x) * dx + (z - a.z) * dz) / l, 0.0f, 1.0f) : 0.0f;
  return std::hypot(x - a.x - t * dx, z - a.z - t * dz);
}

float distanceToRoad(const engine::Road& r, float x, float z) {
  float best = 1e9f;
  for (size_t i = 0; i + 1 < r.points.size(); ++i)
    best = std::min(best, segmentDistance(x, z, r.points[i], r.points[i + 1]));
  return best;
}

bool isTree(const engine::SceneryKind& k) {
  return k.name == "conifer" || k.name == "broadleaf" || k.name == "birch";
}

class ShippedScenery : public testing_support::ShippedMap {
 protected:
  static const engine::Scenery& scenery() {
    return session->engine().find("Scenery").get<engine::Scenery>();
  }
};

TEST_F(ShippedScenery, IsLoadedWithEveryKindAndSolidWhereItHasCollidersWithinItsFirstFrames) {
  const engine::Scenery& s = scenery();
  ASSERT_TRUE(s.loaded());
  size_t colliders = 0;
  for (const engine::SceneryInstance& i : s.instances()) colliders += s.kinds()[i.kind].colliders.size();
  // A cell at a time, up to the budget a frame: all of them within this many frames.
  const size_t frames = colliders / engine::Scenery::kSolidPartsAFrame + 1;
  testing_support::run(*session, {"frames " + std::to_string(frames)});
  EXPECT_TRUE(s.solid());
  int count[64] = {};
  size_t parts = 0;
  for (const engine::SceneryInstance& i : s.instances()) {
    ++count[i.kind];
    parts += s.kinds()[i.kind].colliders.size();
  }
  EXPECT_EQ(s.solidPartCount(), parts);
  for (size_t k = 0; k < s.kinds().size(); ++k) EXPECT_GT(count[k], 0) << s.kinds()[k].name;
  int trees = 0;
  for (size_t k = 0; k < s.kinds().size(); ++k) trees += isTree(s.kinds()[k]) ? count[k] : 0;
  EXPECT_GT(trees, 3000);
  for (const std::string& line : testing_support::logTexts(*session, "error")) ADD_FAILURE() << line;
}

TEST_F(ShippedScenery, StandsClearOfRoadsYardsPondsAndTheBerm) {
  const engine::Scenery& s = scenery();
  // Ponds: the water's collider footprint (14 m square) and a margin.
  std::vector<Vec3> ponds;
  session->engine().forEachObject([&](engine::GameObject& o) {
    if (o.name().rfind("Water", 0) == 0 && o.tryGet<engine::Collider>()) ponds.push_back(o.transform().position());
  });
  ASSERT_EQ(ponds.size(), 5u);
  const Vec3 corner = terrain->transform().position();
  int broken = 0;
  for (const engine::SceneryInstance& i : s.instances()) {
    const engine::SceneryKind& k = s.kinds()[i.kind];
    const float x = i.position.x, z = i.position.z;
    std::string why;
    for (const engine::Road& r : roads->roads) {
      const float d = distanceToRoad(r, x, z);
      if (d < r.width / 2 + 3) why += " on road " + r.name + " (" + std::to_string(d) + " m)";
      // A yard: its manoeuvres, and every placement where a leg starts or ends.
      if (r.yard)
        for (Vec3 p : r.points)
          if (std::hypot(p.x - x, p.z - z) < 20) why = " in the yard of " + r.name;
      for (Vec3 p : {r.points.front(), r.points.back()})
        if (std::hypot(p.x - x, p.z - z) < 20) why = " at the placement of " + r.name;
    }
    for (Vec3 p : ponds)
      if (std::abs(p.x - x) < 7 + 5 && std::abs(p.z - z) < 7 + 5) why += " in a pond";
    const float reach = k.footprint * i.scale;
    const float berm = 24;  // six samples of the edge's bank
    if (x - reach < corner.x + berm || z - reach < corner.z + berm ||
        x + reach > corner.x + terrain->sizeX() - berm || z + reach > corner.z + terrain->sizeZ() - berm)
      why += " on the berm";
    if (!why.empty() && ++broken <= 10) ADD_FAILURE() << k.name << " at " << x << ", " << z << ":" << why;
  }
  EXPECT_EQ(broken, 0);
}

TEST_F(ShippedScenery, StandsOnTheGroundNeitherFloatingNorBuried) {
  const engine::Scenery& s = scenery();
  int broken = 0;
  for (const engine::SceneryInstance& i : s.instances()) {
    const engine::SceneryKind& k = s.kinds()[i.kind];
    // The lowest ground under the footprint: its centre and eight points round it.
    const float r = k.footprint * i.scale;
    float lowest = ground(i.position.x, i.position.z);
    for (int a = 0; a < 8; ++a) {
      const float t = static_cast<float>(a) * 0.7853982f;
      lowest = std::min(lowest, ground(i.position.x + r * std::cos(t), i.position.z + r * std::sin(t)));
    }
    if (std::abs(i.position.y - lowest) > 0.03f && ++broken <= 10)
      ADD_FAILURE() << k.name << " at " << i.position.x << ", " << i.position.z << ": base "
                    << i.position.y << ", lowest ground under it " << lowest;
  }
  EXPECT_EQ(broken, 0);
}

TEST_F(ShippedScenery, NoTwoSolidsStandInEachOther) {
  const engine::Scenery& s = scenery();
  std::vector<const engine::SceneryInstance*> solids;
  for (const engine::SceneryInstance& i : s.instances())
    if (!s.kinds()[i.kind].colliders.empty()) solids.push_back(&i);
  std::sort(solids.begin(), solids.end(), [](auto* a, auto* b) { return a->position.x < b->position.x; });
  int broken = 0;
  for (size_t a = 0; a < solids.size(); ++a)
    for (size_t b = a + 1; b < solids.size() && solids[b]->position.x - solids[a]->position.x < 10; ++b) {
      const engine::SceneryInstance &p = *solids[a], &q = *solids[b];
      const float apart = std::hypot(p.position.x - q.position.x, p.position.z - q.position.z);
      const float reach = s.kinds()[p.kind].footprint * p.scale + s.kinds()[q.kind].footprint * q.scale;
      // Touching is fine: guard rails stand end to end.
      if (apart < reach - 0.1f && ++broken <= 10)
        ADD_FAILURE() << s.kinds()[p.kind].name << " and " << s.kinds()[q.kind].name << " at "
                      << p.position.x << ", " << p.position.z << ": " << apart << " m apart";
    }
  EXPECT_EQ(broken, 0);
}

TEST_F(ShippedScenery, TreesLineLevelOnesFirstRoad) {
  const engine::Road* first = roads->find(1, 0);
  ASSERT_NE(first, nullptr);
  int trees = 0;
  for (const engine::SceneryInstance& i : scenery().instances())
    if (isTree(scenery().kinds()[i.kind]) && distanceToRoad(*first, i.position.x, i.position.z) < 30) ++trees;
  EXPECT_GT(trees, 100) << "along 650 m of road";
}

// A tree off the road with nothing solid on the way to it: the truck, set down 20 m
// short of it and driven at it flat out, stops at its trunk and the run goes on.
TEST(SceneryDrive, DrivingIntoATreeStopsTheTruckWithoutEndingTheRun) {
  app::Session s(testing_support::sceneOptions("2_GamePlay"));
  testing_support::run(s, {"prefs set levelConditions int 1", "prefs set Level int 1", "frames 1", "wait 1"});
  const auto& scenery = s.engine().find("Scenery").get<engine::Scenery>();
  engine::GameObject& truck = s.engine().find("Player_Truck");
  const Vec3 start = truck.transform().position();
  const auto ground = [&](float x, float z) {
    return s.engine().find("Terrain").get<engine::Terrain>().heightAt(x, z);
  };
  // The nearest such tree to where level 1 starts, approached from the road's side.
  const engine::SceneryInstance* target = nullptr;
  Vec3 from{};
  float best = 1e9f;
  for (const engine::SceneryInstance& t : scenery.instances()) {
    if (!isTree(scenery.kinds()[t.kind])) continue;
    const float d = std::hypot(t.position.x - start.x, t.position.z - start.z);
    if (d > best || d < 40) continue;
    const Vec3 dir = engine::normalized(Vec3{start.x - t.position.x, 0, start.z - t.position.z});
    const Vec3 back = t.position + dir * 40;  // the truck and its trailer behind it
    bool clear = std::abs(ground(back.x, back.z) - t.position.y) < 2.5f;
    for (const engine::SceneryInstance& o : scenery.instances()) {
      if (&o == &t || scenery.kinds()[o.kind].colliders.empty()) continue;
      if (segmentDistance(o.position.x, o.position.z, t.position, back) < 4.5f) clear = false;
    }
    if (clear) best = d, target = &t, from = dir;
  }
  ASSERT_NE(target, nullptr);
  const Vec3 tree = target->position;
  const Vec3 at = tree + from * 20;
  truck.transform().setPosition({at.x, ground(at.x, at.z) + 2.4f, at.z});
  truck.transform().setEulerAngles({0, std::atan2(-from.x, -from.z) * 57.29578f, 0});
  testing_support::run(s, {"frames 2", "drive 1 0 0", "wait 8"});
  const Vec3 p = truck.transform().position();
  const float left = std::hypot(p.x - tree.x, p.z - tree.z);
  // The cab's front is 3.6 m ahead of the truck's centre; the trunk 0.3 m x its scale.
  EXPECT_GT(left, 3.6f) << "not through the tree";
  EXPECT_LT(left, 6.0f) << "it reached the tree";
  const nlohmann::json state = s.dump("Player_Truck");
  EXPECT_LT(state["objects"][0]["speed"].get<double>(), 3.0) << "and stands against it";
  EXPECT_FALSE(state["game"]["gameover"].get<bool>());
  for (const std::string& line : testing_support::logTexts(s, "error")) ADD_FAILURE() << line;
}

}  // namespace
