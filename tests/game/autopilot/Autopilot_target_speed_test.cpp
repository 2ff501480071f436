// The autopilot's speed ahead of a curve: on a synthetic road, straight and then a
// right angle, the truck at 12 m/s starts braking for the corner while it is still
// within braking reach (v^2 / 2a and a margin) and holds the throttle while the
// corner lies beyond it.
#include <gtest/gtest.h>

#include <cmath>

#include "app/session/session.h"
#include "engine/core/engine.h"
#include "engine/packages/vehicles.h"
#include "engine/physics/bodies.h"
#include "game/autopilot/Autopilot.h"
#include "support/session_fixture.h"

namespace {

using engine::Vec3;

// Straight ahead of `at` along `heading` for `corner` metres, then a right angle to
// the right and on for 400 m: points 5 m apart, all at the height of `at`.
engine::RoadNetwork cornerAhead(Vec3 at, Vec3 heading, float corner) {
  engine::Road road;
  road.name = "corner";
  road.level = 1;
  road.leg = 0;
  road.vehicle = "truck";
  const Vec3 right{heading.z, 0, -heading.x};
  for (float s = 0; s <= corner; s += 5) road.points.push_back(at + heading * s);
  const Vec3 turn = at + heading * corner;
  for (float s = 5; s <= 400; s += 5) road.points.push_back(turn + right * s);
  engine::RoadNetwork roads;
  roads.roads.push_back(road);
  return roads;
}

TEST(AutopilotTargetSpeed, BrakesForACornerWithinItsBrakingReachOnly) {
  struct Case {
    float corner;  // m ahead
    bool brakes;
  };
  for (const Case& c : {Case{25, true}, Case{35, true}, Case{120, false}}) {
    SCOPED_TRACE("a corner " + std::to_string(c.corner) + " m ahead at 12 m/s");
    app::Session s(testing_support::sceneOptions("2_GamePlay"));
    testing_support::run(s, {"prefs set levelConditions int 1", "wait 3"});
    engine::Engine& e = s.engine();
    engine::GameObject& truck = e.find("Player_Truck");
    auto& vc = truck.get<engine::VehicleController>();
    Vec3 heading = truck.transform().forward();
    heading.y = 0;
    heading = heading * (1 / heading.length());
    game::autopilot::Autopilot pilot(cornerAhead(truck.transform().position(), heading, c.corner));
    pilot.update(e);
    ASSERT_TRUE(pilot.driving()) << "the level is not running";
    for (const char* name : {"Player_Truck", "Model_Trailer"})
      e.find(name).get<engine::RigidBody>().setVelocity(heading * 12);
    s.frames(1);
    ASSERT_NEAR(vc.speed() / 3.6f, 12, 1) << "not at the speed of the case";
    pilot.update(e);
    e.drive().apply(&vc);  // what the frame's seam writes into the vehicle
    if (c.brakes) {
      EXPECT_GT(vc.brake, 0) << "throttle " << vc.throttle;
      EXPECT_EQ(vc.throttle, 0);
    } else {
      EXPECT_EQ(vc.brake, 0);
      EXPECT_GT(vc.throttle, 0);
    }
  }
}

}  // namespace
