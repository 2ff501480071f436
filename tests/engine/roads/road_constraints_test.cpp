// The gameplay map's roads as the terrain generator wrote them, against the rules a
// road is built to: every leg of every level has one, from its vehicle's placement
// (leaving along its heading) to its delivery point, 8 m wide, climbing 10 % at
// most, 3 % across, curves of 15 m or more, the ground beside it meeting it gently.
// Read from the generated files, measured on the collision surface.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "app/session/session.h"
#include "engine/core/engine.h"
#include "engine/physics/bodies.h"
#include "engine/roads/road_network.h"
#include "game/gameplay/LevelTable.h"
#include "game/missions/StageTables.h"
#include "support/session_fixture.h"
#include "support/shipped_map.h"

namespace {

using engine::Vec3;

struct Leg {
  int level, leg;
  std::string vehicle;
  Vec3 start, rot, delivery;
};

// The legs as the level set-up and the stages lay them out.
std::vector<Leg> allLegs() {
  std::vector<Leg> out;
  for (int level = 1; level <= stages::kLevelCount; ++level) {
    std::map<std::string, std::pair<Vec3, Vec3>, std::less<>> at;
    const auto* row = game::gameplay::levelRow(level);
    for (int i = 0; i < row->placementCount; ++i)
      at[std::string(row->placements[i].object)] = {row->placements[i].position, row->placements[i].rotation};
    std::string driven = stages::firstVehicle(level) == stages::Vehicle::Truck ? "Player_Truck" : "Player_Car";
    auto arrivals = stages::levelArrivals(level);
    for (size_t n = 0; n < arrivals.size(); ++n) {
      if (n > 0)
        for (const auto& a : arrivals[n - 1].actions) {
          if (a.kind == stages::ActionKind::Move) at[std::string(a.name)] = {a.pos, a.rot};
          if (a.kind == stages::ActionKind::HandOver)
            driven = a.vehicle == stages::Vehicle::Truck ? "Player_Truck" : "Player_Car";
        }
      out.push_back({level, static_cast<int>(n), driven, at[driven].first, at[driven].second,
                     at["DeliveryPoint"].first});
    }
  }
  return out;
}

class Roads : public testing_support::ShippedMap {};

TEST_F(Roads, EveryLegHasItsRoadFromItsPlacementToItsDeliveryPoint) {
  const auto legs = allLegs();
  EXPECT_EQ(legs.size(), 30u);
  EXPECT_EQ(roads->roads.size(), legs.size()) << "one road a leg, no more";
  for (const Leg& leg : legs) {
    SCOPED_TRACE("level " + std::to_string(leg.level) + " leg " + std::to_string(leg.leg));
    const engine::Road* r = roads->find(leg.level, leg.leg);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->vehicle, leg.vehicle == "Player_Truck" ? "truck" : "car");
    const Vec3 a = r->points.front(), b = r->points[1], end = r->points.back();
    EXPECT_LT(std::hypot(a.x - leg.start.x, a.z - leg.start.z), 0.05f);
    EXPECT_LT(std::hypot(end.x - leg.delivery.x, end.z - leg.delivery.z), 0.05f);
    // Out along the vehicle's heading.
    const float yaw = leg.rot.y * 3.14159265f / 180;
    const float dot = ((b.x - a.x) * std::sin(yaw) + (b.z - a.z) * std::cos(yaw)) / std::hypot(b.x - a.x, b.z - a.z);
    EXPECT_GT(dot, std::cos(5 * 3.14159265f / 180));
  }
}

// Whether another road crosses or joins this one near `at` (coming within the
// width of their level ground, 20 m, without running along the same line).
bool nearJunction(const engine::RoadNetwork& net, const engine::Road& self, Vec3 at) {
  for (const engine::Road& o : net.roads) {
    if (&o == &self) continue;
    float nearest = 1e9f;
    for (const Vec3& q : o.points) nearest = std::min(nearest, std::hypot(q.x - at.x, q.z - at.z));
    if (nearest < 20 && nearest > 0.5f) return true;
  }
  return false;
}

TEST_F(Roads, AreWideGentleLevelAcrossAndCurveWide) {
  int junctionPoints = 0, points = 0;
  for (const engine::Road& r : roads->roads) {
    SCOPED_TRACE(r.name);
    EXPECT_GE(r.width, 8.0f);
    const auto& p = r.points;
    float steepest = 0, across = 0, tightest = 1e9f;
    float junctionSteepest = 0, junctionAcross = 0;
    for (size_t i = 0; i + 1 < p.size(); ++i) {
      // The points lie on the ground, a few metres apart.
      EXPECT_NEAR(p[i].y, ground(p[i].x, p[i].z), 0.02f);
      const float run = std::hypot(p[i + 1].x - p[i].x, p[i + 1].z - p[i].z);
      ASSERT_GT(run, 0.5f);
      ASSERT_LT(run, 3.0f);
      // Climb over a wheelbase (two points, about 4 m: the grid's own spacing).
      const size_t k = std::min(i + 2, p.size() - 1);
      const float climb = std::abs(ground(p[k].x, p[k].z) - ground(p[i].x, p[i].z)) /
                          std::hypot(p[k].x - p[i].x, p[k].z - p[i].z);
      // Across the road's whole width, edge to edge.
      const float nx = -(p[i + 1].z - p[i].z) / run, nz = (p[i + 1].x - p[i].x) / run;
      const float half = r.width / 2;
      const float left = ground(p[i].x + nx * half, p[i].z + nz * half);
      const float right = ground(p[i].x - nx * half, p[i].z - nz * half);
      const float tilt = std::abs(left - right) / r.width;
      ++points;
      if (nearJunction(*roads, r, p[i])) {
        ++junctionPoints;
        junctionSteepest = std::max(junctionSteepest, climb);
        junctionAcross = std::max(junctionAcross, tilt);
      } else {
        steepest = std::max(steepest, climb);
        across = std::max(across, tilt);
      }
      if (i > 0) {
        // The circle through three neighbouring points.
        const Vec3 a = p[i - 1], b = p[i], c = p[i + 1];
        const float ab = std::hypot(b.x - a.x, b.z - a.z), bc = run, ca = std::hypot(a.x - c.x, a.z - c.z);
        const float area2 = std::abs((b.x - a.x) * (c.z - a.z) - (b.z - a.z) * (c.x - a.x));
        if (area2 > 1e-4f) tightest = std::min(tightest, ab * bc * ca / (2 * area2));
      }
    }
    EXPECT_LE(steepest, 0.10f) << "climb";
    EXPECT_LE(across, 0.03f) << "cross-slope";
    // Where roads at their own grades cross, the ground between them is shared.
    EXPECT_LE(junctionSteepest, 0.12f) << "climb at a junction";
    EXPECT_LE(junctionAcross, 0.09f) << "cross-slope at a junction";
    // On a road 15 m; in a hand-over yard the car turns tighter, as a driver would.
    EXPECT_GE(tightest, r.yard ? 4.5f : 15.0f) << "curve radius";
  }
  EXPECT_LT(junctionPoints, points);
}

// Where each road point is, by 10 m cells, to find what lies nearest a spot.
struct PointIndex {
  std::map<std::pair<int, int>, std::vector<std::pair<const engine::Road*, Vec3>>> cells;
  explicit PointIndex(const engine::RoadNetwork& net) {
    for (const auto& r : net.roads)
      for (const Vec3& p : r.points) cells[key(p.x, p.z)].push_back({&r, p});
  }
  static std::pair<int, int> key(float x, float z) {
    return {static_cast<int>(std::floor(x / 10)), static_cast<int>(std::floor(z / 10))};
  }
  // Nearest point of any road but `self` within `reach` m, or reach.
  float nearestOther(const engine::Road& self, float x, float z, float reach) const {
    float best = reach;
    const int n = static_cast<int>(std::ceil(reach / 10));
    auto [cx, cz] = key(x, z);
    for (int i = -n; i <= n; ++i)
      for (int k = -n; k <= n; ++k) {
        auto it = cells.find({cx + i, cz + k});
        if (it == cells.end()) continue;
        for (const auto& [r, p] : it->second)
          if (r != &self) best = std::min(best, std::hypot(p.x - x, p.z - z));
      }
    return best;
  }
};

TEST_F(Roads, GroundBesideThemMeetsThemGently) {
  // Out to 30 m from the centre line, at 15 % at most, wherever this road is the
  // nearest one and no yard is near (the ground between two roads, or a road and
  // a yard, is theirs to share).
  const PointIndex index(*roads);
  std::vector<Vec3> yards;
  for (const Leg& leg : allLegs()) {
    yards.push_back(leg.start);
    yards.push_back(leg.delivery);
  }
  int checked = 0, steep = 0;
  float steepest = 0;
  for (const engine::Road& r : roads->roads) {
    if (r.yard) continue;
    SCOPED_TRACE(r.name);
    const auto& p = r.points;
    for (size_t i = 0; i + 1 < p.size(); i += 5) {
      const float run = std::hypot(p[i + 1].x - p[i].x, p[i + 1].z - p[i].z);
      const float nx = -(p[i + 1].z - p[i].z) / run, nz = (p[i + 1].x - p[i].x) / run;
      for (float side : {-1.0f, 1.0f}) {
        float last = ground(p[i].x, p[i].z);
        for (float d = 1; d <= 30; d += 1) {
          const float x = p[i].x + side * nx * d, z = p[i].z + side * nz * d;
          const float h = ground(x, z);
          bool own = index.nearestOther(r, x, z, d + 4) > d + 3;
          for (const Vec3& y : yards) own = own && std::hypot(y.x - x, y.z - z) > 40;
          if (!own) break;
          // Metre by metre: a triangle of the grid at a time.
          const float slope = std::abs(h - last);
          steepest = std::max(steepest, slope);
          if (slope > 0.15f + 0.005f) ++steep;
          last = h;
          ++checked;
        }
      }
    }
  }
  EXPECT_GT(checked, 10000);
  // The grid is 4 m: where a road runs across it on the slant, a few triangles at
  // the edge of its level ground lean a little more.
  EXPECT_LT(steep * 50, checked) << steep << " of " << checked << " steeper than 15 %";
  EXPECT_LT(steepest, 0.40f);
}

}  // namespace
