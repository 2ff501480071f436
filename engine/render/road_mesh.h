#pragma once

#include <cstdint>
#include <vector>

#include "engine/render/camera_view.h"
#include "engine/render/mesh.h"

namespace engine {

struct RoadNetwork;
struct Heightfield;

// Ribbons along the roads' centre lines: dark asphalt with white edge lines and a
// dashed centre line, or a plain pale gravel track; lifted a little above the ground
// (the heightfield laid with its corner at `origin`, if any) so that it never sinks
// into the terrain between samples.
void buildRoadMesh(const RoadNetwork& roads, const Heightfield* ground, Vec3 origin, MeshData& out);

// How far above the ground (or the road's own point, where higher) the ribbon lies.
inline constexpr float kRoadLift = 0.12f;

// The same ribbons cut into square chunks of the map, so that a view draws only the
// chunks it sees, and sorted into layers drawn one over the other: where roads
// overlap (a track through a yard, lines over asphalt) the later layer wins by
// order, not by a depth difference that the far distance cannot resolve.
class RoadMesh {
 public:
  // In drawing order. The far layers are the gravel and asphalt again with each run
  // of up to kFarSegments segments of a chunk joined into one quad.
  enum Layer : uint8_t { Gravel, Asphalt, FarGravel, FarAsphalt, Lines, kLayers };
  static constexpr float kChunkSize = 64;  // m
  // Beyond this the fog has swallowed a ribbon (less than one step of colour left).
  static constexpr float kFarthest = 1800;  // m
  // The roads' level of detail: beyond this the painted lines (20-45 cm wide) are
  // under a pixel at 720 lines and only flicker; the asphalt goes on without them.
  static constexpr float kLinesFarthest = 300;  // m
  // From where the lines end on, a 2 m segment is a sliver of a pixel or two, each a
  // triangle to set up and a row of blocks to shade: the far layers take over, their
  // chords off the curves by less than a pixel.
  static constexpr float kFarFrom = kLinesFarthest;  // m
  static constexpr int kFarSegments = 4;

  struct Range {
    uint32_t firstIndex = 0, indexCount = 0;
  };
  struct Chunk {
    Vec3 boundsMin{}, boundsMax{};
    Range layers[kLayers];
  };

  void build(const RoadNetwork& roads, const Heightfield* ground, Vec3 origin);
  bool empty() const { return indices_.empty(); }
  const std::vector<Vertex>& vertices() const { return vertices_; }
  const std::vector<uint32_t>& indices() const { return indices_; }
  const std::vector<Chunk>& chunks() const { return chunks_; }
  size_t triangleCount() const { return indices_.size() / 3; }

  // Index ranges to draw for this view, layer after layer, neighbours merged; `out`
  // is cleared and reused. Returns the triangles chosen.
  size_t select(const CameraView& view, std::vector<Range>& out) const;

 private:
  std::vector<Vertex> vertices_;
  std::vector<uint32_t> indices_;  // by layer, then chunk
  std::vector<Chunk> chunks_;
};

}  // namespace engine
