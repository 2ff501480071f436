/*
 * Turns road centre lines into quads, either as one plain mesh or as chunked layers from which a
 * view picks index ranges. One generator walks the roads and hands its quads to a callback, so
 * both builders get the same geometry. The chunked build first collects quads by layer, joining
 * runs of surface quads into longer far ones, and then sorts them by chunk to write the indices.
 * Selection relies on that order to merge neighbouring ranges.
 */
#include "engine/render/road_mesh.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "engine/ground/heightfield.h"
#include "engine/roads/road_network.h"

namespace engine {

namespace {

// One lengthwise band of a road. The first strip is the surface over the full width; the others
// are paint, raised by lift above it.
struct Strip {
  float from, to;  // across the road, m from the centre line (left negative)
  float lift;
  Color color;
  bool dashed;
};

// Calls `quad(layer, a, b, c, d, colour)` for every quad of every ribbon.
template <class F>
void forEachRoadQuad(const RoadNetwork& roads, const Heightfield* ground, Vec3 origin, F&& quad) {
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
      // Points less than 1 mm apart on the map give no usable direction, so the segment is
      // dropped.
      if (len < 1e-3f) continue;
      // Sideways from the mean direction at each end, so that bends join up.
      auto sideAt = [&](size_t k) {
        // The first and last points have one neighbour, so the index is clamped and the direction
        // comes from that single segment.
        Vec3 prev = road.points[k > 0 ? k - 1 : k], next = road.points[std::min(k + 1, road.points.size() - 1)];
        Vec3 d = normalized({next.x - prev.x, 0, next.z - prev.z});
        return Vec3{d.z, 0, -d.x};
      };
      const Vec3 sa = sideAt(i), sb = sideAt(i + 1);
      auto groundY = [&](Vec3 p) {
        return ground && ground->contains(origin, p.x, p.z)
                   ? std::max(p.y, ground->heightAt(origin, p.x, p.z))
                   : p.y;
      };
      // Each side follows the ground under it; the centre is raised with both when
      // the ground bulges up between them. Lines lie on that surface.
      struct Across {
        float left, right;
      };
      auto across = [&](Vec3 p, Vec3 side) {
        float l = groundY(p - side * w), r = groundY(p + side * w);
        // With ground at 10 and 11 under the edges and 10.8 in the middle, the mean is 10.5 and
        // the bulge 0.3, so the edges end at 10.42 and 11.42 with kRoadLift.
        float bulge = std::max(groundY(p) - (l + r) / 2, 0.0f);
        return Across{l + bulge + kRoadLift, r + bulge + kRoadLift};
      };
      const Across ya = across(a, sa), yb = across(b, sb);
      for (int s = 0; s < stripCount; ++s) {
        const Strip& st = strips[s];
        // Dashes are made of whole segments, judged by the distance at their start. With 2 m
        // segments those starting at 0, 2, 4 and 6 are drawn and those at 8 and 10 skipped: 8 m of
        // paint, 4 m of gap.
        if (st.dashed && std::fmod(travelled, 12.0f) > 6.0f) continue;
        auto at = [&](Vec3 p, Vec3 side, float offset, Across y) {
          Vec3 q = p + side * offset;
          // 0 at the left edge and 1 at the right, so paint takes the height of the tilted surface
          // beneath it.
          float f = (offset + w) / (2 * w);
          return Vec3{q.x, y.left + (y.right - y.left) * f + st.lift, q.z};
        };
        const RoadMesh::Layer layer = s > 0 ? RoadMesh::Lines : paved ? RoadMesh::Asphalt : RoadMesh::Gravel;
        // Corners a and d lie at the segment's start, b and c at its end; the joining in
        // RoadMesh::build depends on this order.
        quad(layer, at(a, sa, st.from, ya), at(b, sb, st.from, yb), at(b, sb, st.to, yb),
             at(a, sa, st.to, ya), st.color);
      }
      travelled += len;
    }
  }
}

}  // namespace

void buildRoadMesh(const RoadNetwork& roads, const Heightfield* ground, Vec3 origin, MeshData& out) {
  out.clear();
  forEachRoadQuad(roads, ground, origin, [&](RoadMesh::Layer, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Color color) {
    out.addQuad(a, b, c, d, color);
  });
  out.computeBounds();
}

void RoadMesh::build(const RoadNetwork& roads, const Heightfield* ground, Vec3 origin) {
  vertices_.clear();
  indices_.clear();
  chunks_.clear();
  // Each quad goes to the chunk its centre lies in; its vertices are its own.
  struct Placed {
    std::pair<int, int> cell;
    uint32_t firstVertex;
  };
  std::vector<Placed> byLayer[kLayers];
  MeshData quad;
  auto place = [&](Layer layer, std::pair<int, int> cell, Vec3 a, Vec3 b, Vec3 c, Vec3 d,
                   Color color) {
    quad.clear();
    quad.addQuad(a, b, c, d, color);
    // Taken before the insert, so it names the quad's first corner. The index pass counts on four
    // vertices following from here.
    byLayer[layer].push_back({cell, static_cast<uint32_t>(vertices_.size())});
    vertices_.insert(vertices_.end(), quad.vertices.begin(), quad.vertices.end());
  };
  // The far layers' quads being joined, one per near layer: consecutive segments of
  // one ribbon in one chunk (each begins where the last ended).
  struct Joined {
    std::pair<int, int> cell;
    Vec3 a, b, c, d;
    Color color;
    int segments = 0;
  } joining[2];
  auto flush = [&](int which) {
    Joined& j = joining[which];
    if (j.segments > 0)
      place(which == 0 ? FarGravel : FarAsphalt, j.cell, j.a, j.b, j.c, j.d, j.color);
    j.segments = 0;
  };
  forEachRoadQuad(
      roads, ground, origin, [&](Layer layer, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Color color) {
        const Vec3 centre = (a + b + c + d) * 0.25f;
        // floor, not a plain cast: x = -10 belongs to cell -1, whereas truncation would put it in
        // cell 0 and make the cells around zero twice as wide.
        const std::pair<int, int> cell{static_cast<int>(std::floor(centre.x / kChunkSize)),
                                       static_cast<int>(std::floor(centre.z / kChunkSize))};
        place(layer, cell, a, b, c, d, color);
        if (layer == Lines) return;
        const int which = layer == Gravel ? 0 : 1;
        Joined& j = joining[which];
        // Exact comparison works because a shared point and its sideways direction come from the
        // same inputs in both segments. A skipped segment, another road, a new chunk or a full run
        // fails the test and starts a new quad.
        if (j.segments > 0 && j.cell == cell && j.b == a && j.c == d && j.segments < kFarSegments) {
          j.b = b, j.c = c;
          ++j.segments;
          return;
        }
        flush(which);
        j = {cell, a, b, c, d, color, 1};
      });
  // The last run of each surface is still pending when the roads end; without these calls it would
  // be absent from the far layers.
  flush(0);
  flush(1);
  std::map<std::pair<int, int>, size_t> chunkOf;
  for (const auto& layer : byLayer)
    for (const Placed& p : layer) chunkOf.emplace(p.cell, 0);
  // The map iterates in cell order, so chunk numbers follow the same order as the sorted quads
  // below.
  for (auto& [cell, index] : chunkOf) {
    index = chunks_.size();
    Chunk c;
    // Inverted bounds, so that the first vertex replaces both corners.
    c.boundsMin = {1e30f, 1e30f, 1e30f};
    c.boundsMax = {-1e30f, -1e30f, -1e30f};
    chunks_.push_back(c);
  }
  for (int layer = 0; layer < kLayers; ++layer) {
    auto& placed = byLayer[layer];
    // Brings a chunk's quads together, so one range per layer can cover them. Stability keeps the
    // roads' order inside a chunk, and with it which of two overlapping roads is drawn last.
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed& a, const Placed& b) { return a.cell < b.cell; });
    for (const Placed& p : placed) {
      Chunk& c = chunks_[chunkOf[p.cell]];
      Range& r = c.layers[layer];
      if (r.indexCount == 0) r.firstIndex = static_cast<uint32_t>(indices_.size());
      for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) indices_.push_back(p.firstVertex + k);
      r.indexCount += 6;
      for (uint32_t k = 0; k < 4; ++k) {
        const Vertex& v = vertices_[p.firstVertex + k];
        c.boundsMin = {std::min(c.boundsMin.x, v.px), std::min(c.boundsMin.y, v.py),
                       std::min(c.boundsMin.z, v.pz)};
        c.boundsMax = {std::max(c.boundsMax.x, v.px), std::max(c.boundsMax.y, v.py),
                       std::max(c.boundsMax.z, v.pz)};
      }
    }
  }
}

size_t RoadMesh::select(const CameraView& view, std::vector<Range>& out) const {
  out.clear();
  size_t triangles = 0;
  // How far each layer is drawn from and to (m from the chunk's nearest point).
  struct Reach {
    float from, to;
  };
  static constexpr Reach kReach[kLayers] = {{0, kFarFrom},
                                            {0, kFarFrom},
                                            {kFarFrom, kFarthest},
                                            {kFarFrom, kFarthest},
                                            {0, kLinesFarthest}};
  for (int layer = 0; layer < kLayers; ++layer) {
    for (const Chunk& c : chunks_) {
      const Range& r = c.layers[layer];
      if (r.indexCount == 0) continue;
      // The eye clamped to the box is the box's nearest point; inside the box the distance is 0.
      const Vec3 nearest{std::clamp(view.eye.x, c.boundsMin.x, c.boundsMax.x),
                         std::clamp(view.eye.y, c.boundsMin.y, c.boundsMax.y),
                         std::clamp(view.eye.z, c.boundsMin.z, c.boundsMax.z)};
      const float distance = (nearest - view.eye).length();
      // A chunk at exactly 300 m still uses its near layers and one just beyond uses the far ones,
      // so the two never overlap. The test on from keeps near layers drawn at distance 0.
      if (distance > kReach[layer].to || (kReach[layer].from > 0 && distance <= kReach[layer].from))
        continue;
      if (!view.boxVisible(c.boundsMin, c.boundsMax)) continue;
      // A range of 60 indices from 0 followed by one starting at 60 becomes a single draw. This
      // may also join the end of one layer to the start of the next, which leaves the drawing
      // order unchanged.
      if (!out.empty() && out.back().firstIndex + out.back().indexCount == r.firstIndex)
        out.back().indexCount += r.indexCount;
      else
        out.push_back(r);
      triangles += r.indexCount / 3;
    }
  }
  return triangles;
}

}  // namespace engine
