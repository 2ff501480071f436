#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/math/vec.h"

namespace engine {

// The roads of a map as centre lines: what the autopilot follows, the renderer draws
// and the map picture shows. Written by the terrain generator beside the scene as
// "roads_<scene>.json":
//   {"roads": [{"name": "L1-0", "level": 1, "leg": 0, "width": 8.0,
//               "surface": "asphalt"|"gravel", "vehicle": "truck"|"car",
//               "yard": false, "points": [[x, y, z], ...]}, ...]}
// Points are world metres on the road's surface, a few metres apart, first point at
// the leg's placement, last at its delivery point. "vehicle" (optional) is the one
// that drives the leg; "yard" (optional, false) marks a short manoeuvre inside a
// hand-over yard, where curves are tighter than on a road.
struct Road {
  std::string name;
  int level = 0;  // 1..8; 0 for a road that belongs to no leg
  int leg = 0;    // 0-based leg of its level
  float width = 8;  // m
  std::string surface = "asphalt";
  std::string vehicle;  // "truck", "car", or empty when not said
  bool yard = false;
  std::vector<Vec3> points;
};

struct RoadNetwork {
  // What a roads file may hold, far beyond the map's 30 roads of at most 709 points
  // (4,267 in all); a file beyond them is refused, naming the limit.
  static constexpr size_t kMaxFileBytes = size_t{16} << 20;
  static constexpr size_t kMaxRoads = 1000;
  static constexpr size_t kMaxPointsPerRoad = 20000;
  static constexpr size_t kMaxPoints = 200000;  // all roads together
  static constexpr float kMaxCoordinate = 1e6f;  // m from the origin
  static constexpr double kMaxLength = 1e6;      // m, all roads together
  static constexpr float kMaxWidth = 100;        // m

  std::vector<Road> roads;

  // Reads a roads file. Returns nothing with the reason in `error` (naming the file,
  // the road and the field) when it cannot be read or is malformed.
  static std::optional<RoadNetwork> load(const std::filesystem::path& file, std::string& error);
  // The roads file of a scene: "<sceneDir>/roads_<scene>.json".
  static std::filesystem::path fileFor(const std::filesystem::path& sceneDir,
                                       const std::string& sceneName);
  // The road of a level's leg, or null.
  const Road* find(int level, int leg) const;
};

}  // namespace engine
