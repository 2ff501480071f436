#pragma once

#include <cstdint>
#include <vector>

#include "engine/math/vec.h"
#include "engine/render/camera_view.h"
#include "engine/render/mesh.h"

namespace engine {

class Terrain;

// The terrain's heightfield as drawable chunks, each at a few levels of detail.
// Every level keeps the chunk's edge samples where the finer levels have them, and
// hangs a skirt from each edge deep enough to cover the gap to any level of the
// neighbour, so chunks at different levels meet without cracks.
class TerrainMesh {
 public:
  static constexpr int kChunkCells = 32;
  static constexpr int kLevels = 4;  // sample steps 1, 2, 4, 8

  struct Range {
    uint32_t firstIndex = 0, indexCount = 0;
    uint32_t firstVertex = 0, vertexCount = 0;
  };
  struct Chunk {
    int column0 = 0, row0 = 0, column1 = 0, row1 = 0;  // sample bounds, inclusive
    Vec3 boundsMin{}, boundsMax{};
    float skirtDepth = 0;
    Range levels[kLevels];
  };

  // Builds from the samples; `origin` is the terrain object's position.
  void build(const Terrain& terrain, Vec3 origin);
  bool empty() const { return chunks_.empty(); }
  const std::vector<Vertex>& vertices() const { return vertices_; }
  const std::vector<uint32_t>& indices() const { return indices_; }
  const std::vector<Chunk>& chunks() const { return chunks_; }
  int chunkColumns() const { return chunkColumns_; }
  int chunkRows() const { return chunkRows_; }

  // The level a chunk is drawn at from `eye`: finer when near.
  static int levelFor(const Chunk& chunk, Vec3 eye);
  // Index ranges to draw for this view (chunks outside it are left out); `out` is
  // cleared and reused. Returns the triangles chosen.
  size_t select(const CameraView& view, std::vector<Range>& out) const;

  // The ground colour for a height (0 lowest .. 1 highest of the map) and a slope
  // (1 - the normal's y); `jitter` -1..1 varies it a little.
  static Color groundColor(float height01, float slope, float jitter);

 private:
  std::vector<Vertex> vertices_;
  std::vector<uint32_t> indices_;
  std::vector<Chunk> chunks_;
  int chunkColumns_ = 0, chunkRows_ = 0;
};

}  // namespace engine
