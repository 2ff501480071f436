#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/math/vec.h"
#include "engine/render/camera_view.h"
#include "engine/render/mesh.h"

namespace engine {

struct Heightfield;
struct RoadNetwork;

// What lies on the ground besides its heights, for what the ground shows: dirt along
// the roads' edges, packed gravel around the yards, sand at the ponds' shores.
struct GroundFeatures {
  struct Pond {
    Vec3 center{};
    float halfX = 0, halfZ = 0;  // m
  };
  const RoadNetwork* roads = nullptr;
  std::vector<Pond> ponds;
};

// How much of each kind of ground a place has besides grass and rock, each 0..1.
struct GroundMix {
  float roadside = 0;  // dirt beside a road
  float yard = 0;      // packed gravel around a yard
  float shore = 0;     // sand at a pond
};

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
    // Each level's indices run quarter by quarter (x then z halves, each with the
    // skirts on its own edges): together they are the level's range.
    Range quarters[kLevels][4];
    Vec3 quarterMin[kLevels][4], quarterMax[kLevels][4];
  };
  // The levels fine enough that a view leaves out a chunk's quarters it does not see
  // (a quarter coarser holds too few triangles to pay for a draw of its own).
  static constexpr int kQuarteredLevels = 1;

  // How far from a road's edge the dirt reaches, and from a yard's edge its gravel;
  // how far from a pond's edge the sand.
  static constexpr float kRoadsideReach = 4, kYardReach = 9, kShoreReach = 6;  // m

  // Builds from the samples; `origin` is the terrain object's position.
  void build(const Heightfield& terrain, Vec3 origin, const GroundFeatures& features = {});
  bool empty() const { return chunks_.empty(); }
  const std::vector<Vertex>& vertices() const { return vertices_; }
  const std::vector<uint32_t>& indices() const { return indices_; }
  const std::vector<Chunk>& chunks() const { return chunks_; }
  int chunkColumns() const { return chunkColumns_; }
  int chunkRows() const { return chunkRows_; }

  // The level a chunk is drawn at from `eye`: finer when near.
  static int levelFor(const Chunk& chunk, Vec3 eye);
  // A chunk chosen for a view: what to draw of it, and how far its box is from the eye.
  struct Pick {
    Range range;
    uint32_t chunk = 0;
    float distance = 0;  // m; 0 with the eye inside
  };
  // The chunks to draw for this view (those outside it are left out), nearest first,
  // so that near ground hides far ground before it is shaded; `out` is cleared and
  // reused. Returns the triangles chosen.
  size_t select(const CameraView& view, std::vector<Pick>& out) const;

  // How far below the horizontal (the angle's tangent) a ray from `eye` must look to
  // be sure of meeting this ground's surface no farther than `reach` m away: whatever
  // lies beyond, the sky included, is hidden there. Nothing where no angle is sure
  // (the eye beyond the map's edge, or not above the ground around it).
  std::optional<float> horizonDip(Vec3 eye, float reach) const;

  // The ground colour for a height (0 lowest .. 1 highest of the map) and a slope
  // (1 - the normal's y), with what lies near; `jitter` -1..1 varies it a little.
  // Alpha says how rough the ground is (the grain the renderer lays over it): rock
  // the most, sand the least.
  static Color groundColor(float height01, float slope, float jitter, GroundMix near = {});

 private:
  std::vector<Vertex> vertices_;
  std::vector<uint32_t> indices_;
  std::vector<Chunk> chunks_;
  int chunkColumns_ = 0, chunkRows_ = 0;
  // The map's corners on the ground plane (y unused).
  Vec3 extentMin_{}, extentMax_{};
};

}  // namespace engine
