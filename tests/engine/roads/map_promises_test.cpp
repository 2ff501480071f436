// What the gameplay map promises its truck roads, measured every metre on the
// shipped heightfield as the physics reads it: climbs of 9 % or less, level across
// the 8 m road and its 20 m of level ground, the ground beside meeting it at 14 % or
// less out to 30 m, curves of 18 m or more, and no cliff between neighbouring samples
// near a road. A table a leg: the few legs that do not keep a promise yet hold to
// what they measure today, so the map only ever gets better.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "app/session/session.h"
#include "engine/core/engine.h"
#include "engine/physics/bodies.h"
#include "engine/roads/road_network.h"
#include "support/level_placements.h"
#include "support/session_fixture.h"
#include "support/shipped_map.h"

namespace {

using engine::Vec3;

struct Promise {
  float climb = 0.09f, cross = 0.03f, level = 0.05f, beside = 0.14f, radius = 18;
};

// The few legs that do not keep a promise, with what they measure instead (0: kept).
struct Row {
  const char* road;
  float climb, cross, level, beside, radius;
};
constexpr Row kToday[] = {
    // It leaves its start facing the map's edge and turns back 37 m from it: the
    // berm round the map, 24 m wide, rises within 30 m of the road's centre.
    {"L8-3", 0, 0, 0, 0.371f, 0},
};

class MapPromises : public testing_support::ShippedMap {};

struct Step {
  float x, z, tx, tz;  // where, and the unit tangent there
};

// Every metre along a road's centre line.
std::vector<Step> everyMetre(const engine::Road& r) {
  std::vector<Step> out;
  float carry = 0;
  for (size_t i = 0; i + 1 < r.points.size(); ++i) {
    const Vec3 a = r.points[i], b = r.points[i + 1];
    const float dx = b.x - a.x, dz = b.z - a.z, len = std::hypot(dx, dz);
    if (len == 0) continue;
    float t = carry;
    for (; t <= len; t += 1) out.push_back({a.x + dx * t / len, a.z + dz * t / len, dx / len, dz / len});
    carry = t - len;
  }
  return out;
}

// Metres from (x, z) to the nearest centre line of any road but `self`.
float toOtherRoad(const engine::RoadNetwork& net, const engine::Road& self, float x, float z, float reach) {
  float best = reach;
  for (const engine::Road& r : net.roads) {
    if (&r == &self) continue;
    for (size_t i = 0; i + 1 < r.points.size(); ++i) {
      const Vec3 a = r.points[i], b = r.points[i + 1];
      if (std::abs(a.x - x) > reach + 4 || std::abs(a.z - z) > reach + 4) continue;
      const float dx = b.x - a.x, dz = b.z - a.z, len2 = dx * dx + dz * dz;
      const float t = len2 > 0 ? std::clamp(((x - a.x) * dx + (z - a.z) * dz) / len2, 0.0f, 1.0f) : 0;
      best = std::min(best, std::hypot(x - a.x - t * dx, z - a.z - t * dz));
    }
  }
  return best;
}

TEST_F(MapPromises, EveryTruckLegAsATable) {
  const Promise promise;
  const std::vector<Vec3> yards = testing_support::levelPlacements();  // the yards' own ground
  std::map<std::string, Row, std::less<>> today;
  for (const Row& row : kToday) today[row.road] = row;
  int legs = 0;
  for (const engine::Road& r : roads->roads) {
    if (r.yard || r.vehicle != "truck") continue;
    ++legs;
    SCOPED_TRACE(r.name);
    const std::vector<Step> steps = everyMetre(r);
    ASSERT_GT(steps.size(), 100u);
    float climb = 0, cross = 0, level = 0, beside = 0, radius = 1e9f;
    for (size_t i = 0; i < steps.size(); ++i) {
      const Step& s = steps[i];
      const float nx = -s.tz, nz = s.tx;
      if (i + 1 < steps.size()) {
        const Step& q = steps[i + 1];
        climb = std::max(climb, std::abs(ground(q.x, q.z) - ground(s.x, s.z)) / std::hypot(q.x - s.x, q.z - s.z));
      }
      cross = std::max(cross, std::abs(ground(s.x + nx * 4, s.z + nz * 4) - ground(s.x - nx * 4, s.z - nz * 4)) / 8);
      if (i >= 4 && i + 4 < steps.size()) {
        // The circle through points 4 m either side.
        const Step &a = steps[i - 4], &c = steps[i + 4];
        const float ab = std::hypot(s.x - a.x, s.z - a.z), bc = std::hypot(c.x - s.x, c.z - s.z);
        const float ca = std::hypot(a.x - c.x, a.z - c.z);
        const float area2 = std::abs((s.x - a.x) * (c.z - a.z) - (s.z - a.z) * (c.x - a.x));
        if (area2 > 1e-4f) radius = std::min(radius, ab * bc * ca / (2 * area2));
      }
      if (i % 2) continue;
      // Out to 30 m either side, metre by metre, while this road is the nearest
      // and no yard is near: the ground between two roads is theirs to share.
      for (float side : {-1.0f, 1.0f}) {
        float last = ground(s.x, s.z);
        for (int d = 1; d <= 30; ++d) {
          const float x = s.x + side * nx * d, z = s.z + side * nz * d;
          bool own = toOtherRoad(*roads, r, x, z, d + 4) > d + 3;
          for (const Vec3& y : yards) own = own && std::hypot(y.x - x, y.z - z) > 40;
          if (!own) break;
          const float h = ground(x, z), slope = std::abs(h - last);
          last = h;
          (d <= 10 ? level : beside) = std::max(d <= 10 ? level : beside, slope);
        }
      }
    }
    std::printf("%-5s %5zu m  climb %5.1f %%  cross %5.1f %%  level %5.1f %%  beside %5.1f %%  radius %5.1f m\n",
                r.name.c_str(), steps.size(), 100 * climb, 100 * cross, 100 * level, 100 * beside, radius);
    const Row t = today.contains(r.name) ? today[r.name] : Row{};
    EXPECT_LE(climb, std::max(promise.climb, t.climb) + 0.002f) << "climb";
    EXPECT_LE(cross, std::max(promise.cross, t.cross) + 0.002f) << "across the road";
    EXPECT_LE(level, std::max(promise.level, t.level) + 0.002f) << "within 10 m of the centre";
    EXPECT_LE(beside, std::max(promise.beside, t.beside) + 0.002f) << "10 to 30 m out";
    EXPECT_GE(radius, std::min(promise.radius, t.radius > 0 ? t.radius : promise.radius) - 0.1f) << "curve";
  }
  EXPECT_EQ(legs, 11);
}

// Neighbouring samples within 60 m of any road differ by 2 m at most: no
// terraces, no cliff (the berm round the map climbs 1.5 m a sample).
TEST_F(MapPromises, NoCliffNearTheRoads) {
  const int cols = terrain->columns(), rows = terrain->rows();
  const float spacing = terrain->spacing();
  const Vec3 origin = session->engine().find("Terrain").transform().position();
  std::vector<char> near(static_cast<size_t>(cols * rows), 0);
  const int reach = static_cast<int>(60 / spacing);
  for (const engine::Road& r : roads->roads)
    for (const Vec3& p : r.points) {
      const int c0 = static_cast<int>((p.x - origin.x) / spacing), r0 = static_cast<int>((p.z - origin.z) / spacing);
      for (int rr = std::max(0, r0 - reach); rr <= std::min(rows - 1, r0 + reach); ++rr)
        for (int cc = std::max(0, c0 - reach); cc <= std::min(cols - 1, c0 + reach); ++cc)
          near[static_cast<size_t>(rr * cols + cc)] = 1;
    }
  float worst = 0;
  int over = 0;
  auto h = [&](int c, int rr) { return terrain->heights()[static_cast<size_t>(rr * cols + c)]; };
  for (int rr = 0; rr + 1 < rows; ++rr)
    for (int c = 0; c + 1 < cols; ++c) {
      if (!near[static_cast<size_t>(rr * cols + c)]) continue;
      for (float d : {std::abs(h(c + 1, rr) - h(c, rr)), std::abs(h(c, rr + 1) - h(c, rr))}) {
        worst = std::max(worst, d);
        if (d > 2) ++over;
      }
    }
  std::printf("largest step between neighbouring samples near roads %.2f m; %d over 2 m\n", worst, over);
  EXPECT_LE(worst, 2.0f);
  EXPECT_EQ(over, 0);
}

}  // namespace
