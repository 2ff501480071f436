#pragma once

#include "engine/render/mesh.h"

namespace engine {

struct RoadNetwork;
class Terrain;

// Ribbons along the roads' centre lines: dark asphalt with white edge lines and a
// dashed centre line, or a plain pale gravel track; lifted a little above the ground so that it never sinks into the terrain between samples.
void buildRoadMesh(const RoadNetwork& roads, const Terrain* ground, MeshData& out);

// How far above the ground (or the road's own point, where higher) the ribbon lies.
inline constexpr float kRoadLift = 0.12f;

}  // namespace engine
