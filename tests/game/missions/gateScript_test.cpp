// Gate barriers, driven with `enter`.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "mission_support.h"

using namespace missions_test;

namespace {

engine::Transform& barrier(app::Session& s) { return anyNamed(s, "Gate1_Barrier").transform(); }
bool opened(app::Session& s) {
  // The flag is read from the session's JSON dump; if Gate1 or the field were not in it,
  // converting null to bool would throw.
  return testing_support::component(s, "Gate1", "gateScript")["firstTime"];
}

TEST(GateScript, CollidersOpenTheGateOnceToMinus50DegreesOver2s) {
  auto s = startLevel(1);
  barrier(*s).setEulerAngles({10, 30, 5});
  EXPECT_FALSE(opened(*s));
  run(*s, "enter Player_Truck/Colliders Gate1");
  EXPECT_TRUE(opened(*s));
  run(*s, "wait 1");
  // From 10 to -50 is 60 degrees in 2 s, so after 1 s the angle is 10 - 30 = -20; the 1.5 allows
  // 0.05 s of slack.
  EXPECT_NEAR(barrier(*s).eulerAngles().x, -20, 1.5) << "linear, half way";
  run(*s, "wait 1.05");
  EXPECT_FLOAT_EQ(barrier(*s).eulerAngles().x, -50);
  EXPECT_FLOAT_EQ(barrier(*s).eulerAngles().y, 30);
  EXPECT_FLOAT_EQ(barrier(*s).eulerAngles().z, 5);
  // Never turned again.
  barrier(*s).setEulerAngles({12, 30, 5});
  // The other vehicle enters once the first turn has ended; the wait outlasts a full turn, so a
  // restarted one would have left 12.
  run(*s, "enter Player_Car/Colliders Gate1");
  run(*s, "wait 2.1");
  EXPECT_FLOAT_EQ(barrier(*s).eulerAngles().x, 12);
}

TEST(GateScript, OtherNamesLeaveItClosedAndDoNotUseUpTheOpening) {
  auto s = startLevel(1);
  run(*s, "spawn Crate");
  run(*s, "enter Crate Gate1");
  run(*s, "enter Player_Truck Gate1");  // the truck's own collider is its "Colliders"
  EXPECT_TRUE(opened(*s));
}

TEST(GateScript, TargetAngleIsAbsolute) {
  for (float start : {0.0f, 30.0f, -50.0f, -120.0f}) {
    SCOPED_TRACE(start);
    auto s = startLevel(1);
    run(*s, "spawn Crate");
    run(*s, "enter Crate Gate1");
    // The crate's entry must not set the flag, or the car's entry below would find the one opening
    // spent.
    EXPECT_FALSE(opened(*s));
    barrier(*s).setEulerAngles({start, 0, 0});
    run(*s, "enter Player_Car/Colliders Gate1");
    run(*s, "wait 1");
    // Half way is the mean of start and -50: 30 gives -10, -120 gives -85. A turn by -50 would
    // instead take 30 to -20.
    EXPECT_NEAR(barrier(*s).eulerAngles().x, (start - 50) / 2, 1.5);
    run(*s, "wait 1.05");
    EXPECT_FLOAT_EQ(barrier(*s).eulerAngles().x, -50);
  }
}

// The angle is a world angle: under a tilted gate the barrier still ends at -50.
TEST(GateScript, TargetAngleIsInWorldSpace) {
  auto s = startLevel(1);
  anyNamed(*s, "Gate1").transform().setEulerAngles({20, 0, 0});
  barrier(*s).setLocalEulerAngles({0, 0, 0});
  run(*s, "enter Player_Truck/Colliders Gate1");
  run(*s, "wait 2.05");
  // Composed through the tilted parent, angles read back in 0..360.
  EXPECT_NEAR(std::remainder(barrier(*s).eulerAngles().x + 50, 360.0f), 0, 1e-3);
  // Both turns are about x, so the local angle is the world angle less the parent's tilt: -50 - 20
  // = -70.
  EXPECT_NEAR(std::remainder(barrier(*s).localEulerAngles().x + 70, 360.0f), 0, 1e-3);
}

}  // namespace

namespace {

std::filesystem::path missionData() {
  // Going up three times drops the file name, missions and game, which leads to
  // tests/data/missions.
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "data" / "missions";
}

// A gate turned a quarter with its barrier already open, on a scene of its own.
std::unique_ptr<app::Session> turnedGate() {
  app::SessionOptions o;
  o.sceneDir = missionData();
  o.startScene = "gate_turned";
  o.network = engine::Reachability::NotReachable;
  return std::make_unique<app::Session>(o);
}

// Brings an angle into -180..180, so 310 and -50 count as equal: 310 + 50 wraps to 0.
float wrapped(float degrees) { return std::remainder(degrees, 360.0f); }

TEST(GateScript, UnderATurnedGateAnOpenBarrierDoesNotMove) {
  auto s = turnedGate();
  engine::Transform& b = s->select("Gate/Barrier")->transform();
  testing_support::run(*s, {"enter Colliders Gate", "wait 1"});
  // At 60 frames a second these 75 frames run from 1 s to 2.25 s, past the end of the 2 s turn.
  for (int frame = 0; frame < 75; ++frame) {
    s->frames(1);
    engine::Vec3 e = b.eulerAngles();
    ASSERT_NEAR(wrapped(e.x + 50), 0, 1e-2) << "frame " << frame;
    ASSERT_NEAR(wrapped(e.y - 90), 0, 1e-2) << "frame " << frame;
    ASSERT_NEAR(wrapped(e.z), 0, 1e-2) << "never upside down";
  }
  EXPECT_NEAR(wrapped(s->dump("Gate/Barrier")["objects"][0]["rotation"][0].get<float>() + 50), 0,
              1e-2);
}

TEST(GateScript, UnderATurnedGateTheBarrierTakesTheShortWay) {
  for (float start : {-10.0f, 30.0f, -80.0f}) {
    SCOPED_TRACE(start);
    auto s = turnedGate();
    engine::Transform& b = s->select("Gate/Barrier")->transform();
    b.setLocalEulerAngles({start, 0, 0});
    testing_support::run(*s, {"enter Colliders Gate", "wait 1"});
    // From 30 the mean with -50 is -10; a turn up to 310, the same end angle, would stand at 170
    // here.
    EXPECT_NEAR(wrapped(b.eulerAngles().x - (start - 50) / 2), 0, 1.5) << "half way, the short way";
    EXPECT_NEAR(wrapped(b.eulerAngles().y - 90), 0, 1e-2);
    testing_support::run(*s, {"wait 1.05"});
    EXPECT_NEAR(wrapped(b.eulerAngles().x + 50), 0, 1e-2);
    EXPECT_NEAR(wrapped(b.eulerAngles().z), 0, 1e-2);
  }
}

}  // namespace
