/*
 * Turns a heightfield into coloured ground geometry cut into chunks, then picks what to draw of it
 * for a view. build first stamps roads, yards and ponds into a mix per sample, which groundColor
 * turns into vertex colours; then, chunk by chunk and level by level, it appends a grid, its
 * skirts and four runs of indices to two shared buffers. The chunks hold bounds and ranges into
 * those buffers, and select and horizonDip work from the chunks alone, without reading a vertex.
 * So build has to come first, and picks taken before another build no longer match the buffers.
 */
#include "engine/render/terrain_mesh.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "engine/ground/heightfield.h"
#include "engine/roads/road_network.h"

namespace engine {

namespace {

// Sample positions of one axis between a and b at a step; both ends always kept.
void axisSamples(int a, int b, int step, std::vector<int>& out) {
  // The loop stops short of b and b is then added once, so the last gap may be shorter than the
  // step: a 0, b 10, step 4 gives 0, 4, 8, 10. Keeping both ends is what lets neighbouring chunks
  // meet at the same samples.
  out.clear();
  for (int i = a; i < b; i += step) out.push_back(i);
  out.push_back(b);
}

// The result's alpha is fixed at 1; groundColor carries roughness apart from the colour and puts
// it into alpha at the end.
Color mix(Color a, Color b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1};
}

// An S-shaped ramp: 0 up to e0, 1 from e1 on, level at both ends, so blends start and stop without
// a visible line. e0 and e1 must differ, or the division breaks down.
float smooth(float e0, float e1, float x) {
  float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

}  // namespace

// Starts from grass and lays the other kinds over it one after another. Each blend covers part of
// what came before, so the order of the calls is the order of precedence, the last one winning.
Color TerrainMesh::groundColor(float h, float slope, float jitter, GroundMix near) {
  // Colour and roughness of each kind of ground, as data.
  struct Kind {
    Color color;
    float rough;
  };
  static constexpr Kind kGrass{{0.3f, 0.5f, 0.2f, 1}, 0.45f}, kDryGrass{{0.52f, 0.55f, 0.27f, 1}, 0.45f};
  static constexpr Kind kSand{{0.78f, 0.72f, 0.52f, 1}, 0.15f}, kMud{{0.42f, 0.33f, 0.22f, 1}, 0.6f};
  static constexpr Kind kRock{{0.5f, 0.48f, 0.45f, 1}, 0.9f}, kDirt{{0.5f, 0.41f, 0.29f, 1}, 0.65f};
  static constexpr Kind kGravel{{0.6f, 0.57f, 0.5f, 1}, 0.75f};
  // Jitter -1 gives pure grass, 1 pure dry grass and 0 an even mix.
  Kind k = {mix(kGrass.color, kDryGrass.color, 0.5f + 0.5f * jitter), kGrass.rough};
  auto blend = [&](const Kind& to, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    k.color = mix(k.color, to.color, t);
    k.rough += (to.rough - k.rough) * t;
  };
  // Slope is 1 - the normal's y, not an angle: mud begins at 0.12, about 28 degrees, and is full
  // at 0.26, about 42. Jitter shifts the start a little so that the border does not follow a
  // contour exactly.
  blend(kMud, smooth(0.12f, 0.26f, slope + 0.05f * jitter));
  blend(kRock, smooth(0.3f, 0.45f, slope));
  blend(kRock, smooth(0.96f, 0.995f, h));
  // Full sand in about the lowest 3% of the map's height range, none above about 7%; jitter moves
  // both limits by up to one hundredth.
  blend(kSand, 1 - smooth(0.03f, 0.07f, h + 0.01f * jitter));
  blend(kDirt, near.roadside * (0.85f + 0.15f * jitter));
  blend(kGravel, near.yard);
  blend(kSand, near.shore);
  // Steep faces stay rock whatever lies beside them.
  blend(kRock, smooth(0.38f, 0.5f, slope));
  // Jitter lightens or darkens the colour by up to 8%; the roughness goes into alpha unshaded.
  const float shade = 1 + 0.08f * jitter;
  return {k.color.r * shade, k.color.g * shade, k.color.b * shade, k.rough};
}

namespace {

// Distance in the ground plane from p to the segment a-b.
float segmentDistance(float px, float pz, Vec3 a, Vec3 b) {
  const float dx = b.x - a.x, dz = b.z - a.z;
  const float len2 = dx * dx + dz * dz;
  // t is where p falls along the segment, clamped so that beyond an end the distance is to that
  // end point. Two equal points give a length of 0, and t = 0 then measures to a instead of
  // dividing by zero.
  float t = len2 > 0 ? ((px - a.x) * dx + (pz - a.z) * dz) / len2 : 0;
  t = std::clamp(t, 0.0f, 1.0f);
  const float ex = a.x + dx * t - px, ez = a.z + dz * t - pz;
  return std::sqrt(ex * ex + ez * ez);
}

// Per sample, how much roadside, yard and shore it has: each road segment and pond
// stamps only the samples within its reach.
std::vector<GroundMix> groundMixes(const Heightfield& t, Vec3 origin, const GroundFeatures& f) {
  const int cols = t.columns, rows = t.rows;
  std::vector<GroundMix> out(static_cast<size_t>(cols) * static_cast<size_t>(rows));
  const float sp = t.spacing;
  // Calls apply on the samples of a rectangle given in world metres. Floor and ceil widen it to
  // whole samples and the clamps cut it to the map; a rectangle wholly off the map ends with its
  // first index past its last, so the loops do not run.
  auto stamp = [&](float x0, float z0, float x1, float z1, auto&& apply) {
    const int c0 = std::max(0, static_cast<int>(std::floor((x0 - origin.x) / sp)));
    const int c1 = std::min(cols - 1, static_cast<int>(std::ceil((x1 - origin.x) / sp)));
    const int r0 = std::max(0, static_cast<int>(std::floor((z0 - origin.z) / sp)));
    const int r1 = std::min(rows - 1, static_cast<int>(std::ceil((z1 - origin.z) / sp)));
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c)
        apply(out[static_cast<size_t>(r) * static_cast<size_t>(cols) + static_cast<size_t>(c)],
              origin.x + static_cast<float>(c) * sp, origin.z + static_cast<float>(r) * sp);
  };
  if (f.roads)
    for (const Road& road : f.roads->roads) {
      const float half = road.width / 2;
      const float reach = road.yard ? TerrainMesh::kYardReach : TerrainMesh::kRoadsideReach;
      for (size_t i = 0; i + 1 < road.points.size(); ++i) {
        const Vec3 a = road.points[i], b = road.points[i + 1];
        const float m = half + reach;
        stamp(std::min(a.x, b.x) - m, std::min(a.z, b.z) - m, std::max(a.x, b.x) + m,
              std::max(a.z, b.z) + m, [&](GroundMix& g, float x, float z) {
                // The weight is 1 on the road itself and fades to 0 at reach beyond its edge. For
                // a road 8 m wide with a reach of 4, a sample 6 m from the centre line is 2 m past
                // the edge, and smooth(0, 4, 2) = 0.5 leaves a weight of 0.5.
                const float w = 1 - smooth(0, reach, segmentDistance(x, z, a, b) - half);
                float& into = road.yard ? g.yard : g.roadside;
                // The largest weight is kept, not the sum: consecutive segments share a point, and
                // adding would darken each joint and could pass 1.
                into = std::max(into, w);
              });
      }
    }
  for (const GroundFeatures::Pond& p : f.ponds) {
    const float m = TerrainMesh::kShoreReach;
    stamp(p.center.x - p.halfX - m, p.center.z - p.halfZ - m, p.center.x + p.halfX + m,
          p.center.z + p.halfZ + m, [&](GroundMix& g, float x, float z) {
            // How far the sample lies outside the pond's rectangle on each axis, 0 within it.
            // Combined by Pythagoras, the shore rounds the corners.
            const float ox = std::max(std::abs(x - p.center.x) - p.halfX, 0.0f);
            const float oz = std::max(std::abs(z - p.center.z) - p.halfZ, 0.0f);
            g.shore = std::max(g.shore, 1 - smooth(0, m, std::sqrt(ox * ox + oz * oz)));
          });
  }
  return out;
}

}  // namespace

// The buffers are emptied before the size check, so a heightfield with under two samples on a
// side, or too few heights, leaves the mesh empty rather than showing the previous ground.
void TerrainMesh::build(const Heightfield& t, Vec3 origin, const GroundFeatures& features) {
  vertices_.clear();
  indices_.clear();
  chunks_.clear();
  const int cols = t.columns, rows = t.rows;
  if (cols < 2 || rows < 2 || t.heights.size() < static_cast<size_t>(cols) * rows) return;
  auto H = [&](int c, int r) { return t.heights[static_cast<size_t>(r) * cols + c]; };
  float hmin = t.heights[0], hmax = t.heights[0];
  for (float h : t.heights) hmin = std::min(hmin, h), hmax = std::max(hmax, h);
  // A flat map would divide by zero when heights are scaled to 0..1; a span of 1 makes them all 0.
  const float span = hmax > hmin ? hmax - hmin : 1;
  const float sp = t.spacing;
  const std::vector<GroundMix> near = groundMixes(t, origin, features);
  // Slope from the samples on either side. On the map's border the clamped index is the sample
  // itself, and wx or wz shrinks from two cells to one to match. It reads the full heightfield,
  // not the chunk or level, so a vertex has the same normal in each level and on both sides of a
  // chunk border.
  auto normalAt = [&](int c, int r) {
    float dx = H(std::min(c + 1, cols - 1), r) - H(std::max(c - 1, 0), r);
    float dz = H(c, std::min(r + 1, rows - 1)) - H(c, std::max(r - 1, 0));
    float wx = static_cast<float>(std::min(c + 1, cols - 1) - std::max(c - 1, 0)) * sp;
    float wz = static_cast<float>(std::min(r + 1, rows - 1) - std::max(r - 1, 0)) * sp;
    return normalized({-dx / wx, 1, -dz / wz});
  };
  auto vertexAt = [&](int c, int r, float drop) {
    Vec3 n = normalAt(c, r);
    // Broad patches of drier grass and a fine grain, so that the ground reads as ground.
    const float fx = static_cast<float>(c), fz = static_cast<float>(r);
    // Hashed from column and row alone, so the grain is the same on each build and a sample shared
    // by two chunks or levels gets one colour. The unsigned products are meant to wrap.
    uint32_t hash = (static_cast<uint32_t>(c) * 73856093u) ^ (static_cast<uint32_t>(r) * 19349663u);
    float grain = static_cast<float>((hash >> 7) % 1000) / 1000.0f - 0.5f;
    // The two waves and the grain can add up to 1.1 in size, hence the clamp to the range
    // groundColor expects.
    float jitter = std::clamp(0.45f * std::sin(fx * 0.11f + std::sin(fz * 0.07f) * 2) +
                                  0.35f * std::sin(fz * 0.13f - fx * 0.04f) + 0.6f * grain,
                              -1.0f, 1.0f);
    Color col = groundColor((H(c, r) - hmin) / span, 1 - n.y, jitter,
                            near[static_cast<size_t>(r) * static_cast<size_t>(cols) + static_cast<size_t>(c)]);
    Vertex v;
    v.px = origin.x + static_cast<float>(c) * sp;
    v.py = origin.y + H(c, r) - drop;
    v.pz = origin.z + static_cast<float>(r) * sp;
    v.nx = n.x, v.ny = n.y, v.nz = n.z;
    // Taken from world position, one texture unit per 8 m, so the texture runs on across chunk
    // borders.
    v.u = v.px / 8, v.v = v.pz / 8;
    v.r = toByte(col.r), v.g = toByte(col.g), v.b = toByte(col.b), v.a = toByte(col.a);
    return v;
  };

  extentMin_ = origin;
  extentMax_ = {origin.x + static_cast<float>(cols - 1) * sp, origin.y,
                origin.z + static_cast<float>(rows - 1) * sp};
  // Cells divided by kChunkCells, rounded up: 513 samples are 512 cells and give 511 / 32 + 1 = 16
  // chunks, while 34 samples give 2, the second one cell wide.
  chunkColumns_ = (cols - 2) / kChunkCells + 1;
  chunkRows_ = (rows - 2) / kChunkCells + 1;
  // Sized once: grown by doubling, a 513 x 513 map's mesh passed through every power
  // of two up to 20 MiB on each scene load and left those blocks behind in the heap.
  size_t vertexCount = 0, indexCount = 0;
  // Must count exactly what axisSamples yields for the same arguments, or the reserve below is
  // wrong: 0 to 10 at step 4 gives 13 / 4 + 1 = 4.
  auto samples = [](int a, int b, int step) { return static_cast<size_t>((b - a + step - 1) / step + 1); };
  for (int cr = 0; cr < chunkRows_; ++cr)
    for (int cc = 0; cc < chunkColumns_; ++cc)
      for (int level = 0; level < kLevels; ++level) {
        const int c0 = cc * kChunkCells, r0 = cr * kChunkCells;
        const size_t nx = samples(c0, std::min(c0 + kChunkCells, cols - 1), 1 << level);
        const size_t nz = samples(r0, std::min(r0 + kChunkCells, rows - 1), 1 << level);
        vertexCount += nx * nz + 2 * (nx + nz);  // the grid and its four skirts
        // Two triangles per grid cell and per skirt step. A full chunk at level 0 has 33 x 33
        // samples, so 1089 + 132 = 1221 vertices and 6 * (1024 + 64 + 64) = 6912 indices.
        indexCount += 6 * ((nx - 1) * (nz - 1) + 2 * (nx - 1) + 2 * (nz - 1));
      }
  vertices_.reserve(vertexCount);
  indices_.reserve(indexCount);
  std::vector<int> xs, zs;
  for (int cr = 0; cr < chunkRows_; ++cr)
    for (int cc = 0; cc < chunkColumns_; ++cc) {
      Chunk ch;
      ch.column0 = cc * kChunkCells;
      ch.row0 = cr * kChunkCells;
      // The last column is also the next chunk's first: chunks share their border samples, so the
      // ground has no gap there.
      ch.column1 = std::min(ch.column0 + kChunkCells, cols - 1);
      ch.row1 = std::min(ch.row0 + kChunkCells, rows - 1);
      // How far any level's edge strays from the full samples: the skirt covers twice
      // that, the worst gap between two levels on a shared edge.
      float dev = 0;
      float lo = H(ch.column0, ch.row0), hi = lo;
      for (int r = ch.row0; r <= ch.row1; ++r)
        for (int c = ch.column0; c <= ch.column1; ++c) lo = std::min(lo, H(c, r)), hi = std::max(hi, H(c, r));
      for (int level = 1; level < kLevels; ++level) {
        const int step = 1 << level;
        // Walks one edge as the level would draw it, straight between its kept samples, and
        // records the largest height error against the full samples. Heights 0, 1, 0 at step 2
        // draw a straight line at 0, so dev is 1. Level 0 keeps all samples and needs no check. xs
        // is only scratch here and is refilled below.
        auto edgeDev = [&](int a, int b, auto sample) {
          axisSamples(a, b, step, xs);
          for (size_t k = 0; k + 1 < xs.size(); ++k)
            for (int i = xs[k]; i <= xs[k + 1]; ++i) {
              float f = static_cast<float>(i - xs[k]) / static_cast<float>(xs[k + 1] - xs[k]);
              float lerped = sample(xs[k]) + (sample(xs[k + 1]) - sample(xs[k])) * f;
              dev = std::max(dev, std::abs(lerped - sample(i)));
            }
        };
        for (int r : {ch.row0, ch.row1}) edgeDev(ch.column0, ch.column1, [&](int c) { return H(c, r); });
        for (int c : {ch.column0, ch.column1}) edgeDev(ch.row0, ch.row1, [&](int r) { return H(c, r); });
      }
      // The added half metre gives even a perfectly flat chunk a skirt.
      ch.skirtDepth = 2 * dev + 0.5f;
      // The box reaches down to the skirt's foot, so that culling does not drop a visible skirt.
      // horizonDip adds skirtDepth back to get the real lowest ground, so the two must change
      // together.
      ch.boundsMin = {origin.x + ch.column0 * sp, origin.y + lo - ch.skirtDepth, origin.z + ch.row0 * sp};
      ch.boundsMax = {origin.x + ch.column1 * sp, origin.y + hi, origin.z + ch.row1 * sp};

      for (int level = 0; level < kLevels; ++level) {
        const int step = 1 << level;
        Range& range = ch.levels[level];
        range.firstVertex = static_cast<uint32_t>(vertices_.size());
        range.firstIndex = static_cast<uint32_t>(indices_.size());
        axisSamples(ch.column0, ch.column1, step, xs);
        axisSamples(ch.row0, ch.row1, step, zs);
        const uint32_t base = range.firstVertex;
        const uint32_t nx = static_cast<uint32_t>(xs.size()), nz = static_cast<uint32_t>(zs.size());
        // Row by row: sample i of row j sits at base + j * nx + i. The edges' strides and the
        // grid's indices below rely on this layout. Indices count from the start of the shared
        // vertex buffer, not from firstVertex.
        for (int r : zs)
          for (int c : xs) vertices_.push_back(vertexAt(c, r, 0));
        // Skirts: each edge's vertices again, dropped, joined to the edge, facing out
        // of the chunk (a crack is seen from beside the chunk across it; the back
        // faces are culled).
        struct Edge {
          uint32_t first, count, stride, drop;
          bool flip;  // wound the other way to face out
        };
        Edge edges[4] = {{base, nx, 1, 0, false},                 // first row
                         {base + (nz - 1) * nx, nx, 1, 0, true},  // last row
                         {base, nz, nx, 0, true},                 // first column
                         {base + nx - 1, nz, nx, 0, false}};      // last column
        for (Edge& e : edges) {
          e.drop = static_cast<uint32_t>(vertices_.size());
          for (uint32_t k = 0; k < e.count; ++k) {
            // The copy keeps the edge's normal and colour, so the skirt is shaded like the ground
            // it hangs from.
            Vertex v = vertices_[e.first + k * e.stride];
            v.py -= ch.skirtDepth;
            vertices_.push_back(v);
          }
        }
        // Quarter by quarter, each with the skirt along its own edges, so that a view
        // from inside the chunk can leave out the quarters behind it.
        const uint32_t midX = (nx - 1) / 2, midZ = (nz - 1) / 2;
        for (int q = 0; q < 4; ++q) {
          const uint32_t i0 = q & 1 ? midX : 0, i1 = q & 1 ? nx - 1 : midX;
          const uint32_t j0 = q & 2 ? midZ : 0, j1 = q & 2 ? nz - 1 : midZ;
          Range& quarter = ch.quarters[level][q];
          quarter.firstVertex = range.firstVertex;
          quarter.firstIndex = static_cast<uint32_t>(indices_.size());
          for (uint32_t j = j0; j < j1; ++j)
            for (uint32_t i = i0; i < i1; ++i) {
              uint32_t a = base + j * nx + i, b = a + 1, c = a + nx, d = c + 1;
              // Split along the diagonal the collision surface uses.
              indices_.insert(indices_.end(), {a, c, b, b, c, d});
            }
          auto skirt = [&](const Edge& e, uint32_t k0, uint32_t k1) {
            for (uint32_t k = k0; k < k1; ++k) {
              uint32_t a = e.first + k * e.stride, b = e.first + (k + 1) * e.stride;
              if (e.flip)
                indices_.insert(indices_.end(), {a, e.drop + k, b, b, e.drop + k, e.drop + k + 1});
              else
                indices_.insert(indices_.end(), {a, b, e.drop + k, b, e.drop + k + 1, e.drop + k});
            }
          };
          // Bit 1 of q chooses the first or last row's skirt, bit 0 the first or last column's,
          // over the same steps as the quarter's cells. Over the four quarters each skirt step is
          // thus written once.
          skirt(edges[q & 2 ? 1 : 0], i0, i1);
          skirt(edges[q & 1 ? 3 : 2], j0, j1);
          quarter.indexCount = static_cast<uint32_t>(indices_.size()) - quarter.firstIndex;
          // Bounds come from all the samples the quarter spans, not just those its level keeps, so
          // a coarse level's box covers the true ground too.
          float qlo = H(xs[i0], zs[j0]), qhi = qlo;
          for (int r = zs[j0]; r <= zs[j1]; ++r)
            for (int c = xs[i0]; c <= xs[i1]; ++c) qlo = std::min(qlo, H(c, r)), qhi = std::max(qhi, H(c, r));
          ch.quarterMin[level][q] = {origin.x + xs[i0] * sp, origin.y + qlo - ch.skirtDepth, origin.z + zs[j0] * sp};
          ch.quarterMax[level][q] = {origin.x + xs[i1] * sp, origin.y + qhi, origin.z + zs[j1] * sp};
        }
        range.vertexCount = static_cast<uint32_t>(vertices_.size()) - range.firstVertex;
        range.indexCount = static_cast<uint32_t>(indices_.size()) - range.firstIndex;
        for (Range& quarter : ch.quarters[level]) quarter.vertexCount = range.vertexCount;
      }
      chunks_.push_back(ch);
    }
}

std::optional<float> TerrainMesh::horizonDip(Vec3 eye, float reach) const {
  // A ray that sinks below the lowest ground of a disc round the eye before leaving it
  // has passed through the surface inside it (the eye being above that ground). Each
  // ring trades a lower ground for more room to sink: the steepest need among them is
  // the one kept.
  static constexpr float kRings[] = {16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384};
  constexpr size_t kRingCount = std::size(kRings);
  if (chunks_.empty()) return std::nullopt;
  // Distance to the nearest border of the map. Wider rings are cut to it, as past the border there
  // may be no ground to hit. The negated test below also turns away NaN.
  const float edge = std::min(
      {eye.x - extentMin_.x, extentMax_.x - eye.x, eye.z - extentMin_.z, extentMax_.z - eye.z});
  if (!(edge > 0)) return std::nullopt;
  float lowest[kRingCount + 1];
  std::fill(std::begin(lowest), std::end(lowest), std::numeric_limits<float>::infinity());
  for (const Chunk& ch : chunks_) {
    const float dx = std::max({ch.boundsMin.x - eye.x, 0.0f, eye.x - ch.boundsMax.x});
    const float dz = std::max({ch.boundsMin.z - eye.z, 0.0f, eye.z - ch.boundsMax.z});
    const float distance = std::sqrt(dx * dx + dz * dz);
    const float ground = ch.boundsMin.y + ch.skirtDepth;  // its lowest sample
    for (size_t r = 0; r < kRingCount; ++r)
      if (distance < std::min(kRings[r], edge)) lowest[r] = std::min(lowest[r], ground);
    if (distance < edge) lowest[kRingCount] = std::min(lowest[kRingCount], ground);
  }
  std::optional<float> best;
  for (size_t r = 0; r <= kRingCount; ++r) {
    const float radius = r < kRingCount ? std::min(kRings[r], edge) : edge;
    // A centimetre's allowance for rounding.
    const float drop = eye.y - lowest[r] + 0.01f;
    // A ring no chunk came into still holds infinity, and one whose lowest ground is not below the
    // eye proves nothing; both are skipped.
    if (!(eye.y > lowest[r]) || !std::isfinite(drop)) continue;
    const float dip = drop / radius;
    // The ray's slant length when it leaves the ring, which must still be within reach.
    if (radius * std::sqrt(1 + dip * dip) > reach) continue;
    // One ring is enough to prove a hit, so the smallest dip wins. With ground 10 m below the eye
    // within 64 m and 30 m below within 128 m, the dips are about 0.156 and 0.234, and 0.156 is
    // kept.
    if (!best || dip < *best) best = dip;
  }
  return best;
}

int TerrainMesh::levelFor(const Chunk& ch, Vec3 eye) {
  // Distance to the chunk's box on the ground plane, so a chunk underfoot is fine.
  float dx = std::max({ch.boundsMin.x - eye.x, 0.0f, eye.x - ch.boundsMax.x});
  float dz = std::max({ch.boundsMin.z - eye.z, 0.0f, eye.z - ch.boundsMax.z});
  float d = std::sqrt(dx * dx + dz * dz);
  // The limits between successive levels, in metres: 60 m away is still level 0, 100 m is level 1,
  // and beyond 360 m is level 3. The eye's height plays no part.
  static constexpr float kLevelDistance[kLevels - 1] = {60, 160, 360};
  int level = 0;
  while (level < kLevels - 1 && d > kLevelDistance[level]) ++level;
  return level;
}

size_t TerrainMesh::select(const CameraView& view, std::vector<Pick>& out) const {
  out.clear();
  size_t triangles = 0;
  for (size_t i = 0; i < chunks_.size(); ++i) {
    const Chunk& ch = chunks_[i];
    if (!view.boxVisible(ch.boundsMin, ch.boundsMax)) continue;
    const Vec3 e = view.eye;
    // Unlike levelFor's distance this one includes height; it serves the sorting, not the choice
    // of level.
    const Vec3 gap{std::max({ch.boundsMin.x - e.x, 0.0f, e.x - ch.boundsMax.x}),
                   std::max({ch.boundsMin.y - e.y, 0.0f, e.y - ch.boundsMax.y}),
                   std::max({ch.boundsMin.z - e.z, 0.0f, e.z - ch.boundsMax.z})};
    const int level = levelFor(ch, e);
    const Range& r = ch.levels[level];
    if (level < kQuarteredLevels) {
      // The chunk under or beside the eye: only its quarters in view, neighbours in
      // the index order drawn as one.
      bool seen[4];
      int seenCount = 0;
      for (int q = 0; q < 4; ++q) {
        seen[q] = ch.quarters[level][q].indexCount > 0 &&
                  view.boxVisible(ch.quarterMin[level][q], ch.quarterMax[level][q]);
        seenCount += seen[q] ? 1 : 0;
      }
      // With all four quarters in view the chunk falls through to a single pick of its whole
      // range, one draw instead of several.
      if (seenCount < 4) {
        for (int q = 0; q < 4; ++q) {
          if (!seen[q]) continue;
          const Range& part = ch.quarters[level][q];
          const Vec3 lo = ch.quarterMin[level][q], hi = ch.quarterMax[level][q];
          const float distance = Vec3{std::max({lo.x - e.x, 0.0f, e.x - hi.x}),
                                      std::max({lo.y - e.y, 0.0f, e.y - hi.y}),
                                      std::max({lo.z - e.z, 0.0f, e.z - hi.z})}
                                     .length();
          Pick* last = out.empty() ? nullptr : &out.back();
          // Quarters whose indices adjoin become one draw: with 0, 1 and 3 seen, 0 and 1 merge and
          // 3 stands alone. The chunk test is needed because one chunk's coarsest range ends right
          // where the next chunk's finest begins.
          if (last && last->chunk == i &&
              last->range.firstIndex + last->range.indexCount == part.firstIndex) {
            last->range.indexCount += part.indexCount;
            last->distance = std::min(last->distance, distance);
          } else {
            out.push_back({part, static_cast<uint32_t>(i), distance});
          }
          triangles += part.indexCount / 3;
        }
        continue;
      }
    }
    out.push_back({r, static_cast<uint32_t>(i), gap.length()});
    triangles += r.indexCount / 3;
  }
  // Sorting has to wait until the end, as the merging above looks at the pick added last.
  std::sort(out.begin(), out.end(), [](const Pick& a, const Pick& b) { return a.distance < b.distance; });
  return triangles;
}

}  // namespace engine
