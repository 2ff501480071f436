#include "engine/render/road_mesh.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/bodies.h"
#include "engine/roads/road_network.h"

namespace engine {

namespace {

struct Strip {
  float from, to;  // across the road, m from the centre line (left negative)
  float lift;
  Color color;
  bool dashed;
};

}  // namespace

void buildRoadMesh(const RoadNetwork& roads, const Terrain* ground, MeshData& out) {
  out.clear();
  const Color asphalt{0.2f, 0.2f, 0.22f, 1}, gravel{0.58f, 0.52f, 0.42f, 1};
  const Color line{0.92f, 0.92f, 0.88f, 1}, centre{0.95f, 0.8f, 0.2f, 1};
  for (const Road& road : roads.roads) {
    if (road.points.size() < 2) continue;
    const bool paved = road.surface != "gravel";
    const float w = std::max(road.width, 1.0f) / 2;
    const Strip strips[] = {
        {-w, w, 0, paved ? asphalt : gravel, false},
        {-w + 0.25f, -w + 0.45f, 0.02f, line, false},
        {w - 0.45f, w - 0.25f, 0.02f, line, false},
        {-0.1f, 0.1f, 0.02f, centre, true},
    };
    // Gravel is a plain track: no painted lines.
    const int stripCount = paved ? 4 : 1;
    float travelled = 0;
    for (size_t i = 0; i + 1 < road.points.size(); ++i) {
      const Vec3 a = road.points[i], b = road.points[i + 1];
      Vec3 along{b.x - a.x, 0, b.z - a.z};
      const float len = along.length();
      if (len < 1e-3f) continue;
      // Sideways from the mean direction at each end, so that bends join up.
      auto sideAt = [&](size_t k) {
        Vec3 prev = road.points[k > 0 ? k - 1 : k], next = road.points[std::min(k + 1, road.points.size() - 1)];
        Vec3 d = normalized({next.x - prev.x, 0, next.z - prev.z});
        return Vec3{d.z, 0, -d.x};
      };
      const Vec3 sa = sideAt(i), sb = sideAt(i + 1);
      auto groundY = [&](Vec3 p) {
        return ground && ground->contains(p.x, p.z) ? std::max(p.y, ground->heightAt(p.x, p.z))
                                                    : p.y;
      };
      // Each side follows the ground under it; the centre is raised with both when
      // the ground bulges up between them. Lines lie on that surface.
      struct Across {
        float left, right;
      };
      auto across = [&](Vec3 p, Vec3 side) {
        float l = groundY(p - side * w), r = groundY(p + side * w);
        float bulge = std::max(groundY(p) - (l + r) / 2, 0.0f);
        return Across{l + bulge + kRoadLift, r + bulge + kRoadLift};
      };
      const Across ya = across(a, sa), yb = across(b, sb);
      for (int s = 0; s < stripCount; ++s) {
        const Strip& st = strips[s];
        if (st.dashed && std::fmod(travelled, 12.0f) > 6.0f) continue;
        auto at = [&](Vec3 p, Vec3 side, float offset, Across y) {
          Vec3 q = p + side * offset;
          float f = (offset + w) / (2 * w);
          return Vec3{q.x, y.left + (y.right - y.left) * f + st.lift, q.z};
        };
        out.addQuad(at(a, sa, st.from, ya), at(b, sb, st.from, yb), at(b, sb, st.to, yb),
                    at(a, sa, st.to, ya), st.color);
      }
      travelled += len;
    }
  }
  out.computeBounds();
}

}  // namespace engine
