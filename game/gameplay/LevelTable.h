#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "engine/math/vec.h"

namespace game::gameplay {

// One object placed by a level's set-up: a local position and a world rotation
// (Euler degrees, applied as written).
struct Placement {
  std::string_view object;
  engine::Vec3 position;
  engine::Vec3 rotation;
};

// Which of the controller's two vehicles a level hands to the player.
enum class Vehicle : uint8_t { Truck = 0, Car = 1 };

// One row of the level set-up table.
struct LevelRow {
  int level;                            // 1..8; its content group is LPlay[level - 1]
  float timeLimit;                      // s
  std::array<Placement, 3> placements;  // applied in order; `placementCount` used
  uint8_t placementCount;
  Vehicle driven;                 // released, followed on the minimap
  std::array<bool, 4> extraCars;  // PCars groups switched on
};

// The row of a level, or null for a number outside 1..8 (no row applies).
const LevelRow* levelRow(int level);

// The follow camera and the trailer at set-up. A car level follows the car close;
// every other number (also one without a row) follows the truck and lets the
// trailer go to the physics.
struct CameraRule {
  Vehicle target;
  float distance;  // follow distance
  float height;
  bool releaseTrailer;
};
const CameraRule& cameraRule(int level);

}  // namespace game::gameplay
