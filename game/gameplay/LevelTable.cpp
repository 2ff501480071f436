/*
 * Holds the fixed set-up of the levels and picks the row and the camera rule for a level number.
 * GamePlayScript::applyLevel walks a row's placements in order, then enables the driven vehicle
 * and the extra cars; Start reads the camera rule afterwards. The tables are constant, so returned
 * pointers and references stay valid.
 */
#include "game/gameplay/LevelTable.h"

namespace game::gameplay {
namespace {

// Flag i switches on extra-car group PCars[i]; false leaves that group as the scene has it.
constexpr std::array<bool, 4> kNoCars{false, false, false, false};
constexpr std::array<bool, 4> kAllCars{true, true, true, true};
constexpr std::array<bool, 4> kFirstThreeCars{true, true, true, false};

// Rows stay in level order without gaps, because levelRow indexes by level - 1 and ignores the
// number in the row. The count after the placements must match them, as applyLevel stops there.
constexpr std::array<LevelRow, 8> kLevels{{
    {1,
     150,
     {{{"Player_Truck", {507.62f, 48.8f, 984.3f}, {3, -84.93f, 0}},
       {"DeliveryPoint", {-87.5f, 19.05f, 1236.59f}, {0, 90, 0}}}},
     2,
     Vehicle::Truck,
     kNoCars},
    {2,
     160,
     {{{"Player_Truck", {-76.5f, 20.5f, 1238.7f}, {0, 90, 0}},
       {"DeliveryPoint", {31.2f, 47.19f, 841.8f}, {0, 90, 0}}}},
     2,
     Vehicle::Truck,
     kAllCars},
    {3,
     160,
     {{{"Player_Truck", {28.6f, 48.54f, 844}, {0, 90, 0}},
       {"DeliveryPoint", {637.13f, 47.19f, 979.79f}, {0, -7.3f, 0}}}},
     2,
     Vehicle::Truck,
     kFirstThreeCars},
    {4,
     190,
     {{{"Player_Truck", {620.99f, -17.59f, 1112.29f}, {4.61f, 90, 0}},
       {"DeliveryPoint", {1000.4f, 16.5f, 257.2f}, {0, 0, 0}}}},
     2,
     Vehicle::Truck,
     kAllCars},
    {5,
     230,
     {{{"Player_Truck", {864.9f, 41.73f, 986.2f}, {-6.73f, -35.44f, 0}},
       {"DeliveryPoint", {637.13f, 47.19f, 979.79f}, {0, -7.3f, 0}}}},
     2,
     Vehicle::Truck,
     kAllCars},
    {6,
     170,
     {{{"Player_Truck", {961, -0.29f, 517}, {-6.35f, -160.97f, 0}},
       {"DeliveryPoint", {193.2f, -50.4f, 256.2f}, {0, 70.9f, 0}}}},
     2,
     Vehicle::Truck,
     kNoCars},
    {7,
     280,
     {{{"Player_Truck", {267.2f, -48.44f, 291}, {0, -281.3f, 0}},
       {"DeliveryPoint", {461, 7.1f, 595.9f}, {0, 0, 0}}}},
     2,
     Vehicle::Truck,
     kAllCars},
    // The car level: the truck stays parked as scenery, the car drives.
    {8,
     350,
     {{{"Dummy_Truck", {-87.4f, 21.31f, 1238.5f}, {0, -85, 0}},
       {"Player_Car", {-82.18f, 18.98f, 1221.84f}, {0, 0, 0}},
       {"DeliveryPoint", {-77.73f, 23.13f, 1237.4f}, {0, 95, 0}}}},
     3,
     Vehicle::Car,
     kNoCars},
}};

constexpr CameraRule kTruckCamera{Vehicle::Truck, 17, 10, true};
constexpr CameraRule kCarCamera{Vehicle::Car, 7, 3, false};

}  // namespace

const LevelRow* levelRow(int level) {
  // Tested before the cast, where level 0 would wrap to a huge index. Level 9, which btnNextLevel
  // can store, gives null too.
  if (level < 1 || level > static_cast<int>(kLevels.size())) return nullptr;
  return &kLevels[static_cast<size_t>(level - 1)];
}

const CameraRule& cameraRule(int level) {
  const LevelRow* row = levelRow(level);
  // An unknown level gets the truck camera, so callers need no null check.
  return row && row->driven == Vehicle::Car ? kCarCamera : kTruckCamera;
}

}  // namespace game::gameplay
