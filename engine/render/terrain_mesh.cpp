#include "engine/render/terrain_mesh.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/bodies.h"

namespace engine {

namespace {

// Sample positions of one axis between a and b at a step; both ends always kept.
void axisSamples(int a, int b, int step, std::vector<int>& out) {
  out.clear();
  for (int i = a; i < b; i += step) out.push_back(i);
  out.push_back(b);
}

Color mix(Color a, Color b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1};
}

float smooth(float e0, float e1, float x) {
  float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

}  // namespace

Color TerrainMesh::groundColor(float h, float slope, float jitter) {
  const Color grass{0.3f, 0.5f, 0.2f, 1}, dryGrass{0.52f, 0.55f, 0.27f, 1};
  const Color sand{0.78f, 0.72f, 0.52f, 1}, mud{0.42f, 0.33f, 0.22f, 1};
  const Color rock{0.5f, 0.48f, 0.45f, 1};
  Color c = mix(grass, dryGrass, 0.5f + 0.5f * jitter);
  c = mix(c, mud, smooth(0.12f, 0.26f, slope + 0.05f * jitter));
  c = mix(c, rock, smooth(0.3f, 0.45f, slope));
  c = mix(c, rock, smooth(0.96f, 0.995f, h));
  c = mix(sand, c, smooth(0.03f, 0.07f, h + 0.01f * jitter));
  float shade = 1 + 0.08f * jitter;
  return {c.r * shade, c.g * shade, c.b * shade, 1};
}

void TerrainMesh::build(const Terrain& t, Vec3 origin) {
  vertices_.clear();
  indices_.clear();
  chunks_.clear();
  const int cols = t.columns, rows = t.rows;
  if (cols < 2 || rows < 2 || t.heights.size() < static_cast<size_t>(cols) * rows) return;
  auto H = [&](int c, int r) { return t.heights[static_cast<size_t>(r) * cols + c]; };
  float hmin = t.heights[0], hmax = t.heights[0];
  for (float h : t.heights) hmin = std::min(hmin, h), hmax = std::max(hmax, h);
  const float span = hmax > hmin ? hmax - hmin : 1;
  const float sp = t.spacing;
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
    uint32_t hash = (static_cast<uint32_t>(c) * 73856093u) ^ (static_cast<uint32_t>(r) * 19349663u);
    float grain = static_cast<float>((hash >> 7) % 1000) / 1000.0f - 0.5f;
    float jitter = std::clamp(0.45f * std::sin(fx * 0.11f + std::sin(fz * 0.07f) * 2) +
                                  0.35f * std::sin(fz * 0.13f - fx * 0.04f) + 0.6f * grain,
                              -1.0f, 1.0f);
    Color col = groundColor((H(c, r) - hmin) / span, 1 - n.y, jitter);
    Vertex v;
    v.px = origin.x + static_cast<float>(c) * sp;
    v.py = origin.y + H(c, r) - drop;
    v.pz = origin.z + static_cast<float>(r) * sp;
    v.nx = n.x, v.ny = n.y, v.nz = n.z;
    v.u = v.px / 8, v.v = v.pz / 8;
    v.r = toByte(col.r), v.g = toByte(col.g), v.b = toByte(col.b), v.a = 255;
    return v;
  };

  chunkColumns_ = (cols - 2) / kChunkCells + 1;
  chunkRows_ = (rows - 2) / kChunkCells + 1;
  // Sized once: grown by doubling, a 513 x 513 map's mesh passed through every power
  // of two up to 20 MiB on each scene load and left those blocks behind in the heap.
  size_t vertexCount = 0, indexCount = 0;
  auto samples = [](int a, int b, int step) { return static_cast<size_t>((b - a + step - 1) / step + 1); };
  for (int cr = 0; cr < chunkRows_; ++cr)
    for (int cc = 0; cc < chunkColumns_; ++cc)
      for (int level = 0; level < kLevels; ++level) {
        const int c0 = cc * kChunkCells, r0 = cr * kChunkCells;
        const size_t nx = samples(c0, std::min(c0 + kChunkCells, cols - 1), 1 << level);
        const size_t nz = samples(r0, std::min(r0 + kChunkCells, rows - 1), 1 << level);
        vertexCount += nx * nz + 2 * (nx + nz);  // the grid and its four skirts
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
      ch.skirtDepth = 2 * dev + 0.5f;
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
        for (int r : zs)
          for (int c : xs) vertices_.push_back(vertexAt(c, r, 0));
        for (uint32_t j = 0; j + 1 < nz; ++j)
          for (uint32_t i = 0; i + 1 < nx; ++i) {
            uint32_t a = base + j * nx + i, b = a + 1, c = a + nx, d = c + 1;
            // Split along the diagonal the collision surface uses.
            indices_.insert(indices_.end(), {a, c, b, b, c, d});
          }
        // Skirts: each edge's vertices again, dropped, joined to the edge.
        auto skirt = [&](uint32_t first, uint32_t count, uint32_t stride) {
          const uint32_t drop = static_cast<uint32_t>(vertices_.size());
          for (uint32_t k = 0; k < count; ++k) {
            Vertex v = vertices_[first + k * stride];
            v.py -= ch.skirtDepth;
            vertices_.push_back(v);
          }
          for (uint32_t k = 0; k + 1 < count; ++k) {
            uint32_t a = first + k * stride, b = first + (k + 1) * stride;
            indices_.insert(indices_.end(), {a, b, drop + k, b, drop + k + 1, drop + k});
          }
        };
        skirt(base, nx, 1);                       // first row
        skirt(base + (nz - 1) * nx, nx, 1);       // last row
        skirt(base, nz, nx);                      // first column
        skirt(base + nx - 1, nz, nx);             // last column
        range.vertexCount = static_cast<uint32_t>(vertices_.size()) - range.firstVertex;
        range.indexCount = static_cast<uint32_t>(indices_.size()) - range.firstIndex;
      }
      chunks_.push_back(ch);
    }
}

int TerrainMesh::levelFor(const Chunk& ch, Vec3 eye) {
  // Distance to the chunk's box on the ground plane, so a chunk underfoot is fine.
  float dx = std::max({ch.boundsMin.x - eye.x, 0.0f, eye.x - ch.boundsMax.x});
  float dz = std::max({ch.boundsMin.z - eye.z, 0.0f, eye.z - ch.boundsMax.z});
  float d = std::sqrt(dx * dx + dz * dz);
  static constexpr float kLevelDistance[kLevels - 1] = {60, 160, 360};
  int level = 0;
  while (level < kLevels - 1 && d > kLevelDistance[level]) ++level;
  return level;
}

size_t TerrainMesh::select(const CameraView& view, std::vector<Range>& out) const {
  out.clear();
  size_t triangles = 0;
  for (const Chunk& ch : chunks_) {
    if (!view.boxVisible(ch.boundsMin, ch.boundsMax)) continue;
    const Range& r = ch.levels[levelFor(ch, view.eye)];
    out.push_back(r);
    triangles += r.indexCount / 3;
  }
  return triangles;
}

}  // namespace engine
