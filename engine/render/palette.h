#pragma once

#include "engine/math/vec.h"

// The fixed colours of the procedural meshes, vehicles and scenery alike, kept in
// one place so that the same grey is the same grey everywhere. Painted parts take
// each instance's material instead and are not here. A mesh builder's file takes
// them with `using namespace palette;`.
namespace engine::palette {

// Vehicles.
inline constexpr Color kTyre{0.08f, 0.08f, 0.09f, 1};
inline constexpr Color kWheelRim{0.72f, 0.73f, 0.75f, 1};
inline constexpr Color kDark{0.16f, 0.16f, 0.18f, 1};  // bumpers, chassis, arches, slats
inline constexpr Color kChrome{0.78f, 0.8f, 0.82f, 1};
inline constexpr Color kGlass{0.16f, 0.24f, 0.32f, 1};
inline constexpr Color kHeadlight{1.0f, 0.96f, 0.78f, 1};
inline constexpr Color kTaillight{0.42f, 0.05f, 0.04f, 1};  // a lens unlit: the lamps light over it
inline constexpr Color kReverseLens{0.62f, 0.62f, 0.6f, 1};
inline constexpr Color kCrate{0.6f, 0.43f, 0.24f, 1};
inline constexpr Color kTarp{0.2f, 0.36f, 0.27f, 1};

// Props and scenery.
inline constexpr Color kSteel{0.3f, 0.3f, 0.32f, 1};  // guard rail posts, the barrier's housing
inline constexpr Color kBark{0.33f, 0.23f, 0.15f, 1};
inline constexpr Color kBirchBark{0.86f, 0.85f, 0.8f, 1};
inline constexpr Color kBirchMark{0.18f, 0.17f, 0.16f, 1};
inline constexpr Color kWood{0.45f, 0.32f, 0.2f, 1};
inline constexpr Color kRoof{0.28f, 0.27f, 0.28f, 1};
inline constexpr Color kDoor{0.22f, 0.16f, 0.1f, 1};
inline constexpr Color kSignText{0.95f, 0.95f, 0.92f, 1};

}  // namespace engine::palette
