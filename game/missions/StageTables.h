#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "engine/math/vec.h"

// The legs of every level as data: for each level and arrival number, either the
// stage that sets up the next leg (its actions, applied in order while the screen
// is covered) or the level's completion.
namespace stages {

enum class Vehicle : uint8_t { Truck, Car };

// The prop lists a stage switches: the arriving vehicle's DeliveryPointScript lists,
// or the gameplay controller's extra-car groups.
enum class PropList : uint8_t { cars, scars, helpers, PCars };

enum class ActionKind : uint8_t {
  Move,      // moveDeliveryPoint(name, pos, rot)
  Show,      // list[index] active
  Hide,      // list[index] inactive
  Release,   // vehicle's rigid body (and the truck's trailer) back to the physics
  Rearm,     // vehicle's DeliveryPointScript accepts an arrival again
  HandOver,  // active_car() / active_truck(): the vehicle is driven, HUD back on
  ShowHud,   // ColorChangeToOne(): the same vehicle drives on
};

struct Action {
  ActionKind kind;
  std::string_view name{};  // Move: the scene object placed
  engine::Vec3 pos{};       // Move: local position, world units
  engine::Vec3 rot{};       // Move: world Euler angles, degrees
  PropList list = PropList::cars;
  int index = 0;            // Show / Hide
  Vehicle vehicle = Vehicle::Truck;  // Release / Rearm / HandOver
};

struct Arrival {
  Vehicle arriving;  // the vehicle whose instance runs the stage
  bool completes;    // the level is complete: no stage
  std::span<const Action> actions;
};

inline constexpr int kLevelCount = 8;

// Arrivals of level `level` (1..8), element n-1 for arrival n; empty outside 1..8.
std::span<const Arrival> levelArrivals(int level);
// Arrival `count` of `level`, or null when the tables have none (any level outside
// 1..8, any count beyond the level's last arrival).
const Arrival* findArrival(int level, int count);
// The vehicle that drives the first leg of `level` (placed by the scene set-up).
Vehicle firstVehicle(int level);

}  // namespace stages
