// Terrain chunks without GL: shared edges, skirts that close every crack between
// levels of detail, level choice by distance and culling.
#include "engine/render/terrain_mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

#include "engine/ground/heightfield.h"
#include "engine/physics/bodies.h"

using engine::TerrainMesh;
using engine::Vec3;

namespace {

// Rough on purpose: ridges and a spike per chunk make coarse levels stray far from
// the samples. Sizes not a multiple of the chunk leave partial chunks at the edges.
void bumpy(engine::Terrain& t, int columns, int rows) {
  std::vector<float> h(static_cast<size_t>(columns) * rows);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      float v = 6 * std::sin(c * 0.9f) * std::cos(r * 0.7f) + 0.2f * c;
      if (c % 17 == 5 && r % 13 == 3) v += 25;
      h[static_cast<size_t>(r) * columns + c] = v;
    }
  t.setHeights(columns, rows, 2.0f, h);
}

// One edge line of a chunk's level: top (surface) and bottom (skirt) height by
// the position along the line, read from the built vertices.
struct EdgeProfile {
  std::map<float, float> top, bottom;
  float at(const std::map<float, float>& m, float s) const {
    auto hi = m.lower_bound(s);
    if (hi == m.end()) return std::prev(hi)->second;
    if (hi->first == s || hi == m.begin()) return hi->second;
    auto lo = std::prev(hi);
    float f = (s - lo->first) / (hi->first - lo->first);
    return lo->second + (hi->second - lo->second) * f;
  }
};

// The vertices of a chunk's level lying on the line x = value (axis 0) or z = value.
EdgeProfile profile(const TerrainMesh& m, const TerrainMesh::Chunk& ch, int level, int axis,
                    float value) {
  EdgeProfile p;
  const auto& range = ch.levels[level];
  for (uint32_t i = range.firstVertex; i < range.firstVertex + range.vertexCount; ++i) {
    const engine::Vertex& v = m.vertices()[i];
    const float on = axis == 0 ? v.px : v.pz, along = axis == 0 ? v.pz : v.px;
    if (std::abs(on - value) > 1e-3f) continue;
    auto t = p.top.find(along);
    p.top[along] = t == p.top.end() ? v.py : std::max(t->second, v.py);
    auto b = p.bottom.find(along);
    p.bottom[along] = b == p.bottom.end() ? v.py : std::min(b->second, v.py);
  }
  return p;
}

TEST(TerrainMesh, NeighboursAtAnyLevelsLeaveNoCrack) {
  engine::Terrain t;
  bumpy(t, 75, 70);  // 74 x 69 cells: 3 x 3 chunks, partial last ones
  TerrainMesh m;
  m.build(t.field(), {10, 5, -20});
  ASSERT_EQ(m.chunkColumns(), 3);
  ASSERT_EQ(m.chunkRows(), 3);
  const auto& chunks = m.chunks();
  int edgesChecked = 0;
  for (int cr = 0; cr < m.chunkRows(); ++cr)
    for (int cc = 0; cc < m.chunkColumns(); ++cc)
      for (int dir = 0; dir < 2; ++dir) {  // the neighbour to +x, then to +z
        const int nc = cc + (dir == 0), nr = cr + (dir == 1);
        if (nc >= m.chunkColumns() || nr >= m.chunkRows()) continue;
        const auto& a = chunks[static_cast<size_t>(cr * m.chunkColumns() + cc)];
        const auto& b = chunks[static_cast<size_t>(nr * m.chunkColumns() + nc)];
        const float line = dir == 0 ? 10 + a.column1 * 2.0f : -20 + a.row1 * 2.0f;
        const int axis = dir == 0 ? 0 : 1;
        for (int la = 0; la < TerrainMesh::kLevels; ++la)
          for (int lb = 0; lb < TerrainMesh::kLevels; ++lb) {
            EdgeProfile pa = profile(m, a, la, axis, line), pb = profile(m, b, lb, axis, line);
            ASSERT_FALSE(pa.top.empty());
            ASSERT_FALSE(pb.top.empty());
            // Ends meet, and at every full-resolution sample along the edge the
            // higher surface's skirt reaches below the lower surface.
            EXPECT_EQ(pa.top.begin()->first, pb.top.begin()->first);
            EXPECT_EQ(pa.top.rbegin()->first, pb.top.rbegin()->first);
            for (float s = pa.top.begin()->first; s <= pa.top.rbegin()->first; s += 2.0f) {
              const float ha = pa.at(pa.top, s), hb = pb.at(pb.top, s);
              const float skirtA = pa.at(pa.bottom, s), skirtB = pb.at(pb.bottom, s);
              if (ha >= hb)
                EXPECT_LE(skirtA, hb) << "crack at levels " << la << "/" << lb << " s=" << s;
              else
                EXPECT_LE(skirtB, ha) << "crack at levels " << la << "/" << lb << " s=" << s;
            }
            ++edgesChecked;
          }
      }
  EXPECT_EQ(edgesChecked, 12 * TerrainMesh::kLevels * TerrainMesh::kLevels);
}

// Back faces are culled: the surface faces up and every skirt out of its chunk, so a
// crack between levels is closed seen from either side of it (an inward skirt left
// pixels of sky showing through the ground).
TEST(TerrainMesh, SurfaceFacesUpAndSkirtsFaceOutOfTheirChunk) {
  engine::Terrain t;
  bumpy(t, 75, 70);
  TerrainMesh m;
  m.build(t.field(), {10, 5, -20});
  const auto& v = m.vertices();
  const auto& idx = m.indices();
  int skirts = 0;
  for (const auto& ch : m.chunks()) {
    const Vec3 centre = (ch.boundsMin + ch.boundsMax) * 0.5f;
    for (int level = 0; level < TerrainMesh::kLevels; ++level) {
      const auto& r = ch.levels[level];
      for (uint32_t i = r.firstIndex; i < r.firstIndex + r.indexCount; i += 3) {
        auto at = [&](uint32_t k) { return Vec3{v[idx[k]].px, v[idx[k]].py, v[idx[k]].pz}; };
        const Vec3 a = at(i), b = at(i + 1), c = at(i + 2);
        // The scenes' winding: counter-clockwise about the outward normal.
        const Vec3 n = engine::cross(b - a, c - a);
        auto above = [](Vec3 p, Vec3 q) { return p.x == q.x && p.z == q.z; };
        if (!above(a, b) && !above(b, c) && !above(c, a)) {
          EXPECT_GT(n.y, 0) << "the surface faces up";
          continue;
        }
        const Vec3 mid = (a + b + c) * (1.0f / 3);
        EXPECT_GT(n.x * (mid.x - centre.x) + n.z * (mid.z - centre.z), 0)
            << "level " << level << ": a skirt at " << mid.x << "," << mid.z
            << " faces into its chunk";
        ++skirts;
      }
    }
  }
  EXPECT_GT(skirts, 0);
}

TEST(TerrainMesh, SurfaceStandsOnTheSamplesAndLevelsThinOut) {
  engine::Terrain t;
  bumpy(t, 75, 70);
  TerrainMesh m;
  m.build(t.field(), {10, 5, -20});
  const auto& ch = m.chunks().front();
  // Finest level: every vertex that is not a skirt lies on its sample.
  const auto& fine = ch.levels[0];
  for (uint32_t i = fine.firstVertex; i < fine.firstVertex + fine.vertexCount; ++i) {
    const engine::Vertex& v = m.vertices()[i];
    const int c = static_cast<int>(std::lround((v.px - 10) / 2)), r = static_cast<int>(std::lround((v.pz + 20) / 2));
    const float sample = 5 + t.heights()[static_cast<size_t>(r) * 75 + c];
    EXPECT_TRUE(std::abs(v.py - sample) < 1e-4f || v.py < sample - 0.4f) << c << "," << r;
  }
  for (int level = 1; level < TerrainMesh::kLevels; ++level)
    EXPECT_LT(ch.levels[level].indexCount * 3, ch.levels[level - 1].indexCount * 2)
        << "level " << level << " is not much coarser";
}

// Counted before it is built (partial chunks at the edges included): one block each,
// no doubling through every size on each scene load.
TEST(TerrainMesh, ArraysAreSizedOnceToWhatTheyHold) {
  engine::Terrain t;
  bumpy(t, 75, 70);
  TerrainMesh m;
  m.build(t.field(), {});
  ASSERT_FALSE(m.empty());
  EXPECT_EQ(m.vertices().capacity(), m.vertices().size());
  EXPECT_EQ(m.indices().capacity(), m.indices().size());
}

TEST(TerrainMesh, NearChunksFineFarChunksCoarseAndOffscreenOnesLeftOut) {
  engine::Terrain t;
  bumpy(t, 401, 401);  // 800 m square
  TerrainMesh m;
  m.build(t.field(), {0, 0, 0});
  const auto& chunks = m.chunks();
  const Vec3 eye{10, 30, 10};
  EXPECT_EQ(TerrainMesh::levelFor(chunks.front(), eye), 0);
  EXPECT_EQ(TerrainMesh::levelFor(chunks.back(), eye), TerrainMesh::kLevels - 1);
  // Looking along +x from the corner: chunks behind are skipped; the rest cost far
  // fewer triangles than the whole map at full detail.
  const auto view = engine::CameraView::make(eye, engine::Quat::fromEuler({15, 90, 0}), 60, 1280, 720);
  std::vector<TerrainMesh::Pick> picks;
  const size_t drawn = m.select(view, picks);
  EXPECT_GT(picks.size(), 0u);
  EXPECT_LT(picks.size(), chunks.size());
  size_t full = 0;
  for (const auto& ch : chunks) full += ch.levels[0].indexCount / 3;
  EXPECT_LT(drawn * 5, full);
  // Nearest first (near ground hides far ground before it is shaded), each chunk at
  // its own level (or the quarters of it in view), no nearer than its box.
  for (size_t i = 0; i < picks.size(); ++i) {
    const TerrainMesh::Chunk& ch = chunks[picks[i].chunk];
    const auto& level = ch.levels[TerrainMesh::levelFor(ch, eye)];
    EXPECT_GE(picks[i].range.firstIndex, level.firstIndex);
    EXPECT_LE(picks[i].range.firstIndex + picks[i].range.indexCount, level.firstIndex + level.indexCount);
    const Vec3 nearest{std::clamp(eye.x, ch.boundsMin.x, ch.boundsMax.x),
                       std::clamp(eye.y, ch.boundsMin.y, ch.boundsMax.y),
                       std::clamp(eye.z, ch.boundsMin.z, ch.boundsMax.z)};
    if (picks[i].range.indexCount == level.indexCount)
      EXPECT_NEAR(picks[i].distance, (nearest - eye).length(), 1e-3f);
    else
      EXPECT_GE(picks[i].distance, (nearest - eye).length() - 1e-3f);
    if (i > 0) {
      EXPECT_LE(picks[i - 1].distance, picks[i].distance);
    }
  }
  EXPECT_LT(picks.front().distance, 40.0f) << "the chunk under the eye comes first";
}

// Every level's quarters hold its triangles exactly once, each inside its quarter's
// box; from inside a chunk a view draws only the quarters it sees, and never leaves out
// a triangle in view.
TEST(TerrainMesh, QuartersCoverTheirLevelAndViewsFromInsideDrawOnlyThoseInSight) {
  engine::Terrain t;
  bumpy(t, 75, 70);  // partial chunks at the far edges, down to one cell wide
  TerrainMesh m;
  m.build(t.field(), {-20, 3, 7});
  const auto& idx = m.indices();
  const auto& verts = m.vertices();
  auto inside = [](const engine::Vertex& v, Vec3 lo, Vec3 hi) {
    return v.px >= lo.x - 1e-3f && v.px <= hi.x + 1e-3f && v.py >= lo.y - 1e-3f &&
           v.py <= hi.y + 1e-3f && v.pz >= lo.z - 1e-3f && v.pz <= hi.z + 1e-3f;
  };
  for (const auto& ch : m.chunks())
    for (int level = 0; level < TerrainMesh::kLevels; ++level) {
      uint32_t next = ch.levels[level].firstIndex;
      for (int q = 0; q < 4; ++q) {
        const auto& part = ch.quarters[level][q];
        EXPECT_EQ(part.firstIndex, next) << "quarters run in order, without gaps";
        next = part.firstIndex + part.indexCount;
        for (uint32_t i = part.firstIndex; i < next; ++i)
          EXPECT_TRUE(inside(verts[idx[i]], ch.quarterMin[level][q], ch.quarterMax[level][q]))
              << "level " << level << " quarter " << q;
      }
      EXPECT_EQ(next, ch.levels[level].firstIndex + ch.levels[level].indexCount);
    }

  struct Case {
    const char* name;
    Vec3 eye;
    Vec3 euler;
    bool fewer;  // than the chunks' whole levels
  };
  const Case cases[] = {
      {"inside a chunk, looking along +x", {10, 30, 10}, {15, 90, 0}, true},
      {"inside a chunk, looking along -z", {40, 30, 50}, {20, 180, 0}, true},
      {"high above, looking down on all of it", {30, 400, 30}, {90, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto view = engine::CameraView::make(c.eye, engine::Quat::fromEuler(c.euler), 60, 1280, 720);
    std::vector<TerrainMesh::Pick> picks;
    const size_t drawn = m.select(view, picks);
    std::vector<bool> picked(idx.size() / 3, false);
    size_t whole = 0;
    std::vector<bool> counted(m.chunks().size(), false);
    for (const auto& p : picks) {
      for (uint32_t i = p.range.firstIndex; i < p.range.firstIndex + p.range.indexCount; i += 3)
        picked[i / 3] = true;
      if (!counted[p.chunk]) {
        counted[p.chunk] = true;
        const auto& ch = m.chunks()[p.chunk];
        whole += ch.levels[TerrainMesh::levelFor(ch, c.eye)].indexCount / 3;
      }
    }
    EXPECT_EQ(c.fewer, drawn < whole);
    // Each triangle of a chosen level whose box is in view is drawn.
    for (size_t k = 0; k < m.chunks().size(); ++k) {
      const auto& ch = m.chunks()[k];
      const auto& level = ch.levels[TerrainMesh::levelFor(ch, c.eye)];
      if (!view.boxVisible(ch.boundsMin, ch.boundsMax)) continue;
      for (uint32_t i = level.firstIndex; i < level.firstIndex + level.indexCount; i += 3) {
        Vec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
        for (uint32_t j = i; j < i + 3; ++j) {
          const engine::Vertex& v = verts[idx[j]];
          lo = {std::min(lo.x, v.px), std::min(lo.y, v.py), std::min(lo.z, v.pz)};
          hi = {std::max(hi.x, v.px), std::max(hi.y, v.py), std::max(hi.z, v.pz)};
        }
        if (view.boxVisible(lo, hi)) {
          EXPECT_TRUE(picked[i / 3]) << "chunk " << k << " triangle " << i / 3 << " in view but not drawn";
        }
      }
    }
  }
}

// Below the dip, every ray from the eye meets the surface inside the map and within
// reach, whichever way it looks: the sky need not be drawn there. Checked by marching
// rays over the samples' own surface.
TEST(TerrainMesh, EveryRayBelowTheHorizonDipMeetsTheGround) {
  engine::Terrain t;
  bumpy(t, 201, 181);  // 400 x 360 m: ridges, spikes and a slope
  const Vec3 origin{-50, -8, 20};
  TerrainMesh m;
  m.build(t.field(), origin);
  const engine::Heightfield& field = t.field();
  struct Case {
    const char* what;
    float x, z, height;  // m above the ground
    float reach;
  } cases[] = {
      {"high over the middle", 150, 200, 60, 2000},
      {"just above the ground", 100, 150, 1.5f, 2000},
      {"near an edge", -45, 200, 30, 2000},
      {"a short reach", 150, 200, 60, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Vec3 eye{c.x, field.heightAt(origin, c.x, c.z) + c.height, c.z};
    const std::optional<float> dip = m.horizonDip(eye, c.reach);
    ASSERT_TRUE(dip.has_value());
    for (float steeper : {1.0f, 1.5f, 4.0f})
      for (int a = 0; a < 72; ++a) {
        const float yaw = static_cast<float>(a) * 5 * 3.14159265f / 180;
        const Vec3 dir = engine::normalized({std::sin(yaw), -*dip * steeper, std::cos(yaw)});
        bool met = false;
        for (float s = 0.05f; s <= c.reach && !met; s += 0.05f) {
          const Vec3 p = eye + dir * s;
          if (!field.contains(origin, p.x, p.z)) break;
          met = p.y <= field.heightAt(origin, p.x, p.z);
        }
        EXPECT_TRUE(met) << "yaw " << a * 5 << ", " << steeper << " x the dip";
      }
  }
  // Not needlessly steep: over flat ground the dip reaches nearly to the map's edge.
  engine::Terrain flat;
  flat.setHeights(129, 129, 4, std::vector<float>(129 * 129, 0.0f));  // 512 m square
  TerrainMesh plain;
  plain.build(flat.field(), {});
  const std::optional<float> level = plain.horizonDip({256, 10, 256}, 2000);
  ASSERT_TRUE(level.has_value());
  EXPECT_LT(*level, 10.0f / 256 * 1.05f);
  // No sure angle: beyond the map, under its lowest ground, or with no reach at all.
  EXPECT_FALSE(plain.horizonDip({600, 10, 256}, 2000).has_value());
  EXPECT_FALSE(plain.horizonDip({256, -1, 256}, 2000).has_value());
  EXPECT_FALSE(plain.horizonDip({256, 10, 256}, 5).has_value());
  EXPECT_FALSE(TerrainMesh{}.horizonDip({0, 10, 0}, 2000).has_value());
}

TEST(TerrainMesh, ColoursFollowHeightAndSlope) {
  const auto grass = TerrainMesh::groundColor(0.5f, 0.02f, 0);
  const auto rock = TerrainMesh::groundColor(0.5f, 0.6f, 0);
  const auto sand = TerrainMesh::groundColor(0.0f, 0.02f, 0);
  EXPECT_GT(grass.g, grass.r);
  EXPECT_GT(grass.g, grass.b);
  EXPECT_NEAR(rock.r, rock.g, 0.05f) << "rock is grey";
  EXPECT_GT(sand.r, grass.r);
  EXPECT_GT(sand.r, sand.b);
}

TEST(TerrainMesh, UnusableSamplesBuildNothing) {
  engine::Terrain t;
  TerrainMesh m;
  m.build(t.field(), {});
  EXPECT_TRUE(m.empty());
}

}  // namespace
