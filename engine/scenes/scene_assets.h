#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/objects/object_ref.h"

namespace engine {

struct Heightfield;
struct RoadNetwork;
class Terrain;

// What a scene brings besides its objects, loaded once by the scene loader and read
// by everyone who needs it (the frame view, the minimap, the autopilot, the map
// picture) instead of each reading the files again.
//   roads:  "roads_<scene>.json" beside the scene file; shared with any later scene
//           that names the same unchanged file (a level restarted reads nothing)
//   ground: the first Terrain of the scene's objects; its samples are read from the
//           heightmap file while the scene is built
//   heightfield: those samples as the scene loaded them, held for as long as the
//           scene runs (the physics' shape holds them too, as long as it lives)
struct SceneAssets {
  std::shared_ptr<const RoadNetwork> roads;  // null when the scene has none
  ComponentRef<Terrain> ground;              // unset when the scene has none
  std::shared_ptr<const Heightfield> heightfield;  // null when the scene has none

  // Which file `roads` came from and how it stood, so an unchanged file is not read
  // again; empty when no roads were read.
  std::filesystem::path roadsFile;
  std::filesystem::file_time_type roadsWritten{};
  uintmax_t roadsBytes = 0;
  // Why the scene's roads file was not used; empty when it was (or there is none).
  std::string roadsProblem;
};

}  // namespace engine
