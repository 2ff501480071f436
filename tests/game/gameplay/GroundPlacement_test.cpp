// Vehicles a level or a stage places stand on the ground, at rest: set down by the
// terrain under their wheels, whatever heights the tables carry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/physics/bodies.h"
#include "engine/physics/vehicle_controller.h"
#include "game/missions/StageTables.h"
#include "gameplay_support.h"

using gameplay_test::controller;
using gameplay_test::runUntil;
using gameplay_test::startLevel;

namespace {

const char* drivenName() { return GameManager::Instance().carController ? "Player_Car" : "Player_Truck"; }

// Holds the brake on the vehicle just handed over for a second: it must neither
// drop nor roll, and stand on all four wheels.
void expectStandsStill(app::Session& s, const std::string& where) {
  SCOPED_TRACE(where);
  engine::GameObject& v = s.engine().find(drivenName());
  const auto& body = v.get<engine::RigidBody>();
  ASSERT_FALSE(body.isKinematic());
  const float y0 = v.transform().position().y;
  float lowest = y0, highest = y0;
  s.command("drive 0 0 1");
  for (int i = 0; i < 60; ++i) {
    s.frames(1);
    lowest = std::min(lowest, v.transform().position().y);
    highest = std::max(highest, v.transform().position().y);
  }
  EXPECT_LT(y0 - lowest, 0.05f) << v.name() << " dropped";
  EXPECT_LT(highest - y0, 0.05f) << v.name() << " bounced up";
  EXPECT_LT(std::abs(v.get<engine::VehicleController>().speed()), 1.0f) << v.name() << " rolls";
  ASSERT_EQ(body.wheels().size(), 4u);
  for (const engine::WheelState& w : body.wheels()) EXPECT_TRUE(w.grounded) << v.name();
  s.command("drive 0 0 0");
}

TEST(GroundPlacement, EveryStartAndHandOverStandsOnItsWheelsAtRest) {
  for (int level = 1; level <= stages::kLevelCount; ++level) {
    auto s = startLevel(level);
    expectStandsStill(*s, "level " + std::to_string(level) + " start");
    const auto arrivals = stages::levelArrivals(level);
    for (size_t n = 0; n + 1 < arrivals.size(); ++n) {
      const stages::Arrival& a = arrivals[n];
      const char* arriving = a.arriving == stages::Vehicle::Car ? "Player_Car" : "Player_Truck";
      s->command(std::string("enter ") + arriving + " DeliveryPoint");
      s->frames(1);
      ASSERT_TRUE(runUntil(*s, [&] { return !controller(*s)["onetime"].get<bool>(); }, 200));
      expectStandsStill(*s, "level " + std::to_string(level) + " leg " + std::to_string(n + 2));
    }
  }
}

}  // namespace
