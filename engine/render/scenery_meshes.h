#pragma once

#include <vector>

#include "engine/render/mesh_library.h"

namespace engine {

// The scenery's meshes, near and far, low in triangles since thousands are drawn:
// trees (conifer, broadleaf, birch), rocks, bushes, guard rails, sheds and
// signposts. Base at y = 0 (trunks and posts reach below it, into the ground);
// painted vertices (crowns, rocks, walls, boards) take each instance's paint.
std::vector<ProceduralMesh> sceneryMeshes();

}  // namespace engine
