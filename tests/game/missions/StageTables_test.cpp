// The stage tables checked as data: the shape of every level, literal rows from
// the design, and the rules that keep a chain playable.
#include <gtest/gtest.h>

#include <string>

#include "game/missions/StageTables.h"

using stages::ActionKind;
using stages::Vehicle;

namespace {

// Who arrives at each delivery in turn; the last arrival completes the level.
const char* const kArrivingVehicles[] = {
    "TCC", "TC", "TC", "TCC", "TCTC", "TCCC", "TCTC", "CCCTCTCC",
};

TEST(StageTables, EveryLevelHasItsChainOfArrivalsEndingInCompletion) {
  for (int level = 1; level <= stages::kLevelCount; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    const auto arrivals = stages::levelArrivals(level);
    std::string who;
    for (const auto& a : arrivals) who += a.arriving == Vehicle::Truck ? 'T' : 'C';
    EXPECT_EQ(who, kArrivingVehicles[level - 1]);
    ASSERT_FALSE(arrivals.empty());
    for (size_t i = 0; i + 1 < arrivals.size(); ++i) EXPECT_FALSE(arrivals[i].completes);
    EXPECT_TRUE(arrivals.back().completes);
    EXPECT_TRUE(arrivals.back().actions.empty());
    EXPECT_EQ(stages::firstVehicle(level), level == 8 ? Vehicle::Car : Vehicle::Truck);
  }
}

TEST(StageTables, LookupsOutsideTheTablesFindNothing) {
  for (auto [level, count] : {std::pair{0, 1}, {9, 1}, {-1, 1}, {1, 0}, {1, 4}, {2, 3}, {8, 9}})
    EXPECT_EQ(stages::findArrival(level, count), nullptr) << level << "/" << count;
  EXPECT_EQ(stages::findArrival(8, 8), &stages::levelArrivals(8).back());
}

// Every stage brings the HUD back; the vehicle that arrives next is armed by then
// (re-armed only after its own earlier arrival), and a released vehicle is the one
// that drives on.
TEST(StageTables, EveryStageLeavesTheNextArrivalPossible) {
  for (int level = 1; level <= stages::kLevelCount; ++level) {
    const auto arrivals = stages::levelArrivals(level);
    bool armed[2] = {true, true};
    bool arrived[2] = {false, false};
    for (size_t n = 0; n < arrivals.size(); ++n) {
      SCOPED_TRACE("level " + std::to_string(level) + " arrival " + std::to_string(n + 1));
      const int who = arrivals[n].arriving == Vehicle::Truck ? 0 : 1;
      ASSERT_TRUE(armed[who]) << "this arrival would be refused";
      armed[who] = false;
      arrived[who] = true;
      if (arrivals[n].completes) break;
      int hudOn = 0, released = 0;
      for (const auto& a : arrivals[n].actions) {
        const int v = a.vehicle == Vehicle::Truck ? 0 : 1;
        if (a.kind == ActionKind::HandOver || a.kind == ActionKind::ShowHud) ++hudOn;
        if (a.kind == ActionKind::Release) ++released;
        if (a.kind == ActionKind::Rearm) {
          EXPECT_TRUE(arrived[v]) << "re-arms a vehicle that never arrived";
          armed[v] = true;
        }
      }
      EXPECT_EQ(hudOn, 1);
      EXPECT_EQ(released, 1);
    }
  }
}

// A few rows written out from the design, so a slip in the data shows here.
TEST(StageTables, RowsMatchTheDesign) {
  struct Row {
    int level, arrival;
    size_t step;  // 1-based
    const char* name;
    engine::Vec3 pos, rot;
  };
  const Row rows[] = {
      {1, 1, 1, "Dummy_Truck", {-87.4f, 21.31f, 1238.5f}, {0, -85, 0}},
      {1, 1, 4, "Player_Car", {-82.18f, 18.98f, 1221.84f}, {0, 0, 0}},
      {2, 1, 7, "Player_Car", {43.2f, 52, 844.63f}, {0, 260, 0}},
      {4, 2, 5, "DeliveryPoint", {976.91f, 15, 257.2f}, {0, 0, 0}},
      {5, 2, 6, "Player_Truck", {636.25f, 48.49f, 981.61f}, {0, -188.4f, 0}},
      {5, 3, 2, "Dummy_Truck", {615.2f, -9.04f, 1175.5f}, {-1.1f, 261.2f, 1.96f}},
      {6, 3, 6, "Player_Car", {185.65f, -50.05f, 242.85f}, {0, 64.8f, 0}},
      {7, 2, 6, "Player_Truck", {458.39f, 10.22f, 607.85f}, {6.28f, -202.4f, 0}},
      {8, 3, 7, "Player_Truck", {-90.5f, 20.53f, 1239.4f}, {0, 270, 0}},
      {8, 6, 8, "Player_Car", {633.09f, -6.55f, 1178.31f}, {0, -100.3f, 0}},
      {8, 7, 4, "DeliveryPoint", {671.2f, -14.21f, 1161.1f}, {0, 90, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("level " + std::to_string(r.level) + " arrival " + std::to_string(r.arrival));
    const auto* a = stages::findArrival(r.level, r.arrival);
    ASSERT_NE(a, nullptr);
    ASSERT_GE(a->actions.size(), r.step);
    const auto& act = a->actions[r.step - 1];
    ASSERT_EQ(act.kind, ActionKind::Move);
    EXPECT_EQ(act.name, r.name);
    EXPECT_EQ(act.pos, r.pos);
    EXPECT_EQ(act.rot, r.rot);
  }
  // Level 8's third stage hands the truck over without re-arming it: it is still
  // armed from the scene start.
  for (const auto& act : stages::findArrival(8, 3)->actions) EXPECT_NE(act.kind, ActionKind::Rearm);
}

}  // namespace
