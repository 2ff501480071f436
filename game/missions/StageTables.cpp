/*
 * Holds the script of every level as constant data: for each arrival, which vehicle it belongs to,
 * whether it completes the level, and otherwise the actions that set up the next leg. Small
 * builder functions make the rows, one array per level lists its arrivals in order, and the
 * lookups at the end turn a level number and an arrival count into a row. The delivery component
 * applies the actions from first to last. Prop lists are named only by kind here and resolved on
 * the component of the vehicle that arrived.
 */
#include "game/missions/StageTables.h"

#include <array>

namespace stages {
namespace {

using engine::Vec3;

constexpr Vehicle Truck = Vehicle::Truck;
constexpr Vehicle Car = Vehicle::Car;
constexpr PropList cars = PropList::cars;
constexpr PropList scars = PropList::scars;
constexpr PropList helpers = PropList::helpers;
constexpr PropList PCars = PropList::PCars;

// The builders fill only the members their kind needs; the others take the defaults of Action.
constexpr Action move(std::string_view name, Vec3 pos, Vec3 rot) {
  return {.kind = ActionKind::Move, .name = name, .pos = pos, .rot = rot};
}
constexpr Action show(PropList list, int index) {
  return {.kind = ActionKind::Show, .list = list, .index = index};
}
constexpr Action hide(PropList list, int index) {
  return {.kind = ActionKind::Hide, .list = list, .index = index};
}
constexpr Action release(Vehicle v) { return {.kind = ActionKind::Release, .vehicle = v}; }
constexpr Action rearm(Vehicle v) { return {.kind = ActionKind::Rearm, .vehicle = v}; }
constexpr Action handOver(Vehicle v) { return {.kind = ActionKind::HandOver, .vehicle = v}; }
constexpr Action showHud() { return {.kind = ActionKind::ShowHud}; }

constexpr Arrival stage(Vehicle arriving, std::span<const Action> actions) {
  return {arriving, false, actions};
}
// A completing arrival carries no actions, because the caller opens the level dialog instead of
// applying any.
constexpr Arrival complete(Vehicle arriving) { return {arriving, true, {}}; }

// Holding places of a vehicle that sits out a leg.
constexpr Vec3 kTruckAside{-15, 17, 1772};
// Level 8 sets the truck aside here, while levels 1 to 7 use kTruckAside.
constexpr Vec3 kTruckAside2{-91, 20.53, 1728};
constexpr Vec3 kCarAside{43.2, 18.98, 1731};
constexpr Vec3 kCarAside2{1373, 21.1, 269.86};
constexpr Vec3 kDummyAside{-33, 21.31, 1862};
constexpr Vec3 kDummyAside2{1389, 19.4, 258.8};
constexpr Vec3 kZero{0, 0, 0};

// ---- Level 1: truck, car, car ----
constexpr Action kL1A1[] = {
    move("Dummy_Truck", {-87.4, 21.31, 1238.5}, {0, -85, 0}),
    move("DeliveryPoint", {-77.73, 23.13, 1237.4}, {0, 95, 0}),
    move("Player_Truck", kTruckAside, kZero),
    move("Player_Car", {-82.18, 18.98, 1221.84}, kZero),
    release(Car),
    handOver(Car),
};
// The car drives again, so there is no hand-over: rearm lets its next arrival count, and showHud
// brings back what the arrival hid. The first car leg starts at z 1221.84 facing 0, this one at
// 1251.8 facing 180, with the delivery point between them at 1236.73.
constexpr Action kL1A2[] = {
    show(cars, 0),
    move("DeliveryPoint", {-70.05, 23.13, 1236.73}, {0, 95, 0}),
    move("Player_Car", {-82.18, 18.98, 1251.8}, {0, 180, 0}),
    release(Car),
    rearm(Car),
    showHud(),
};
// Row order is arrival order: index 0 answers count 1. A vehicle named here must be the one the
// stage before it released, or the one that starts the level.
constexpr Arrival kLevel1[] = {stage(Truck, kL1A1), stage(Car, kL1A2), complete(Car)};

// ---- Level 2: truck, car ----
constexpr Action kL2A1[] = {
    move("Player_Truck", kTruckAside, kZero),
    move("Dummy_Truck", {24.7, 49.3, 841.4}, {0, -100, 0}),
    move("DeliveryPoint", {12.3, 45.4, 832.6}, {0, 90, 0}),
    show(cars, 0), show(cars, 2), show(cars, 3),
    move("Player_Car", {43.2, 52, 844.63}, {0, 260, 0}),
    release(Car),
    handOver(Car),
};
// The car arrives only once, still armed from the scene start, so kL2A1 has no rearm.
constexpr Arrival kLevel2[] = {stage(Truck, kL2A1), complete(Car)};

// ---- Level 3: truck, car ----
constexpr Action kL3A1[] = {
    move("Player_Truck", kTruckAside, kZero),
    move("Dummy_Truck", {637.9, 49.3, 976.5}, {0, 177.11, 0}),
    move("DeliveryPoint", {624.8, 45.4, 977.2}, kZero),
    show(cars, 2), show(cars, 3),
    move("Player_Car", {637.47, 51.03, 987.89}, {0, 175.98, 0}),
    release(Car),
    handOver(Car),
};
constexpr Arrival kLevel3[] = {stage(Truck, kL3A1), complete(Car)};

// ---- Level 4: truck, car, car ----
constexpr Action kL4A1[] = {
    move("Player_Truck", kTruckAside, kZero),
    move("Dummy_Truck", {999.9, 19.4, 258.8}, {0, 177.11, 0}),
    move("DeliveryPoint", {982.5, 15, 257.2}, kZero),
    show(cars, 0), show(cars, 2), show(cars, 3),
    move("Player_Car", {998.93, 22.06, 277.42}, {0, 175.98, 0}),
    release(Car),
    handOver(Car),
};
// Runs on the car's component, so cars is the car's own list here, not the truck's list that kL4A1
// worked on.
constexpr Action kL4A2[] = {
    hide(cars, 0),
    show(scars, 0),
    move("Player_Car", {999.27, 21.1, 269.86}, {0, 175.98, 0}),
    release(Car),
    move("DeliveryPoint", {976.91, 15, 257.2}, kZero),
    showHud(),
    rearm(Car),
};
constexpr Arrival kLevel4[] = {stage(Truck, kL4A1), stage(Car, kL4A2), complete(Car)};

// ---- Level 5: truck, car, truck, car ----
constexpr Action kL5A1[] = {
    move("Player_Truck", kTruckAside, kZero),
    move("Dummy_Truck", {637.9, 49.3, 976.5}, {0, 177.11, 0}),
    move("DeliveryPoint", {624.8, 45.4, 977.2}, kZero),
    show(cars, 0), show(cars, 2), show(cars, 3),
    move("Player_Car", {637, 52, 994.5}, {0, 175.98, 0}),
    release(Car),
    handOver(Car),
};
// The player takes the truck again, so it replaces the dummy: the dummy stood at x 637.9, z 976.5,
// and the truck now starts at 636.25, 981.61. Its yaw of -188.4 is the same heading as 171.6. The
// truck's guard is still set from arrival 1, hence the rearm.
constexpr Action kL5A2[] = {
    show(PCars, 1),
    show(scars, 5),
    move("Dummy_Truck", kDummyAside2, kZero),
    move("Player_Car", kCarAside2, kZero),
    move("DeliveryPoint", {622.3, -12, 1176.5}, {0, 76.57, 0}),
    move("Player_Truck", {636.25, 48.49, 981.61}, {0, -188.4, 0}),
    release(Truck),
    rearm(Truck),
    handOver(Truck),
};
// The truck arrived, so hide works on the same cars list in which kL5A1 showed entry 0. The car
// already took arrival 2 and has to be re-armed.
constexpr Action kL5A3[] = {
    move("Player_Truck", kTruckAside, kZero),
    move("Dummy_Truck", {615.2, -9.04, 1175.5}, {-1.1, 261.2, 1.96}),
    move("DeliveryPoint", {652.21, -14.21, 1161.1}, {0, 90, 0}),
    hide(cars, 0),
    move("Player_Car", {626.67, -7.52, 1177.24}, {0, -100.3, 0}),
    release(Car),
    rearm(Car),
    handOver(Car),
};
// The truck takes counts 1 and 3, the car 2 and 4.
constexpr Arrival kLevel5[] = {stage(Truck, kL5A1), stage(Car, kL5A2), stage(Truck, kL5A3),
                               complete(Car)};

// ---- Level 6: truck, car, car, car ----
constexpr Action kL6A1[] = {
    move("Player_Truck", kTruckAside, kZero),
    move("Dummy_Truck", {194.7, -47.73, 259}, {0, 244, 0}),
    move("DeliveryPoint", {204.21, -45.89, 263.35}, {0, 62.2, 0}),
    hide(scars, 2),
    move("Player_Car", {189.1, -50.05, 235.3}, {0, 64.8, 0}),
    release(Car),
    handOver(Car),
};
// Each car leg of this level starts a little further along with the same yaw of 64.8: x 189.1,
// then 187.39, then 185.65.
constexpr Action kL6A2[] = {
    move("DeliveryPoint", {209.98, -45.89, 266.51}, {0, 62.2, 0}),
    show(cars, 0),
    hide(scars, 3),
    move("Player_Car", {187.39, -50.05, 239.22}, {0, 64.8, 0}),
    release(Car),
    rearm(Car),
    showHud(),
};
// Swaps helper 0 for helper 1. Both entries are in the car's list, since the car made this
// arrival.
constexpr Action kL6A3[] = {
    hide(helpers, 0),
    show(helpers, 1),
    move("DeliveryPoint", {210.56, -48.33, 266.58}, {0, 62.2, 0}),
    show(cars, 1),
    hide(scars, 4),
    move("Player_Car", {185.65, -50.05, 242.85}, {0, 64.8, 0}),
    release(Car),
    rearm(Car),
    showHud(),
};
// The car is handed over once, by the first stage. The two stages after it keep the same driver
// and only bring back the HUD.
constexpr Arrival kLevel6[] = {stage(Truck, kL6A1), stage(Car, kL6A2), stage(Car, kL6A3),
                               complete(Car)};

// ---- Level 7: truck, car, truck, car (level 5's steps at other places) ----
constexpr Action kL7A1[] = {
    move("Player_Truck", kTruckAside, kZero),
    move("Dummy_Truck", {458.5, 11.05, 607}, {6.73, 166.4, 0}),
    move("DeliveryPoint", {468.9, 7.1, 600}, kZero),
    show(cars, 0), show(cars, 2), show(cars, 3),
    move("Player_Car", {454.4, 15.86, 624.52}, {7.8, 166.6, 0}),
    release(Car),
    handOver(Car),
};
// As in level 5, the truck starts close to where the dummy stood, and the dummy goes to its
// holding place. A yaw of -202.4 is the same heading as 157.6.
constexpr Action kL7A2[] = {
    show(PCars, 1),
    show(scars, 5),
    move("Dummy_Truck", kDummyAside2, kZero),
    move("Player_Car", kCarAside2, kZero),
    move("DeliveryPoint", {858.1, -3.3, 468.4}, kZero),
    move("Player_Truck", {458.39, 10.22, 607.85}, {6.28, -202.4, 0}),
    release(Truck),
    rearm(Truck),
    handOver(Truck),
};
// Truck and dummy change places again: the truck is set aside and the dummy stands near the point
// the truck has just reached, x 858.1, z 468.4.
constexpr Action kL7A3[] = {
    move("Player_Truck", kTruckAside, kZero),
    move("Dummy_Truck", {852.5, -0.67, 468.3}, {0, 166.4, 0}),
    move("DeliveryPoint", {863.9, -4.14, 511.9}, {0, 90, 0}),
    hide(cars, 0),
    move("Player_Car", {849.8, 1.02, 479.31}, {0, 166.6, 0}),
    release(Car),
    rearm(Car),
    handOver(Car),
};
constexpr Arrival kLevel7[] = {stage(Truck, kL7A1), stage(Car, kL7A2), stage(Truck, kL7A3),
                               complete(Car)};

// ---- Level 8: car, car, car, truck, car, truck, car, car ----
constexpr Action kL8A1[] = {
    show(cars, 0),
    move("DeliveryPoint", {-70.05, 23.13, 1236.73}, {0, 95, 0}),
    move("Player_Car", {-82.18, 18.98, 1251.8}, {0, 180, 0}),
    release(Car),
    rearm(Car),
    handOver(Car),
};
// The car made arrival 1 as well, so rearm is needed for arrival 3 to count.
constexpr Action kL8A2[] = {
    hide(scars, 6),
    show(cars, 1),
    hide(helpers, 0),
    show(helpers, 1),
    move("DeliveryPoint", {-68.99, 20.61, 1236.63}, {0, 95, 0}),
    move("Player_Car", {-87.8, 18.98, 1221.84}, kZero),
    release(Car),
    rearm(Car),
    showHud(),
};
// The truck drives for the first time: still armed from the scene start.
constexpr Action kL8A3[] = {
    show(PCars, 1), show(PCars, 2), show(PCars, 3),
    move("Dummy_Truck", kDummyAside, {0, -85, 0}),
    move("DeliveryPoint", {12.3, 45.4, 832.6}, {0, 90, 0}),
    move("Player_Car", kCarAside, kZero),
    move("Player_Truck", {-90.5, 20.53, 1239.4}, {0, 270, 0}),
    release(Truck),
    handOver(Truck),
};
// The car has taken arrivals 1 to 3 and its guard is set, so it is re-armed before it drives
// again.
constexpr Action kL8A4[] = {
    move("Dummy_Truck", {20.6, 49.33, 834.1}, {0, -90.96, 0}),
    move("DeliveryPoint", {12.3, 45.4, 849.8}, {0, 90, 0}),
    move("Player_Truck", kTruckAside2, kZero),
    move("Player_Car", {40.6, 49.3, 834.54}, {0, -90, 0}),
    release(Car),
    rearm(Car),
    handOver(Car),
};
// Unlike in kL8A3, the truck has now arrived once and needs the rearm. PCars is one list for both
// vehicles, so entry 1, shown by kL8A3, is the same one hidden here; entries 3 and 2 are hidden by
// the next two stages.
constexpr Action kL8A5[] = {
    show(scars, 7),
    hide(PCars, 0), hide(PCars, 1),
    move("Dummy_Truck", kDummyAside, {0, -85, 0}),
    move("DeliveryPoint", {622.3, -12, 1176.5}, {0, 76.57, 0}),
    move("Player_Car", kCarAside, kZero),
    move("Player_Truck", {21, 48.8, 843.1}, {0, -88.8, 0}),
    release(Truck),
    rearm(Truck),
    handOver(Truck),
};
// The dummy and the delivery point get the same places as in kL5A3; keep the two in step if that
// spot moves.
constexpr Action kL8A6[] = {
    hide(PCars, 3),
    hide(cars, 1),
    show(helpers, 0),
    hide(helpers, 1),
    move("Dummy_Truck", {615.2, -9.04, 1175.5}, {-1.1, 261.2, 1.96}),
    move("DeliveryPoint", {652.21, -14.21, 1161.1}, {0, 90, 0}),
    move("Player_Truck", kTruckAside2, kZero),
    move("Player_Car", {633.09, -6.55, 1178.31}, {0, -100.3, 0}),
    release(Car),
    rearm(Car),
    handOver(Car),
};
// The car is already the driven vehicle. The hand-over sets the camera and minimap to it once more
// and brings back the HUD, so showHud is not needed.
constexpr Action kL8A7[] = {
    hide(cars, 0),
    show(scars, 8),
    hide(PCars, 2),
    move("DeliveryPoint", {671.2, -14.21, 1161.1}, {0, 90, 0}),
    move("Player_Car", {626.67, -7.52, 1177.24}, {0, -100.3, 0}),
    release(Car),
    rearm(Car),
    handOver(Car),
};
// The truck answers counts 4 and 6, the car all the others. Moving a row shifts every later count,
// and with it which vehicle has to be released and re-armed before it.
constexpr Arrival kLevel8[] = {
    stage(Car, kL8A1),   stage(Car, kL8A2), stage(Car, kL8A3), stage(Truck, kL8A4),
    stage(Car, kL8A5),   stage(Truck, kL8A6), stage(Car, kL8A7), complete(Car),
};

// Index 0 is level 1. The spans only refer to the arrays above, which last for the whole program.
// Fewer entries than kLevelCount would still compile and leave empty spans, which look like levels
// without arrivals.
constexpr std::array<std::span<const Arrival>, kLevelCount> kLevels{
    kLevel1, kLevel2, kLevel3, kLevel4, kLevel5, kLevel6, kLevel7, kLevel8};

}  // namespace

// A number outside the table, such as 0 or 9, gives an empty span, so callers need no range check
// of their own.
std::span<const Arrival> levelArrivals(int level) {
  if (level < 1 || level > kLevelCount) return {};
  return kLevels[static_cast<size_t>(level - 1)];
}

const Arrival* findArrival(int level, int count) {
  std::span<const Arrival> arrivals = levelArrivals(level);
  // Rejecting 0 matters because count - 1 would turn into a huge index. In level 2, count 2 gives
  // the completing row, and count 3 gives null.
  if (count < 1 || static_cast<size_t>(count) > arrivals.size()) return nullptr;
  return &arrivals[static_cast<size_t>(count - 1)];
}

// Has to agree with the first row of each level's arrivals: the truck in levels 1 to 7, the car in
// level 8.
Vehicle firstVehicle(int level) { return level == kLevelCount ? Car : Truck; }

}  // namespace stages
