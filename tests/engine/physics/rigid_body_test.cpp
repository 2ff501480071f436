/*
 * Tests rigid bodies as game code meets them: falling, resting and sleeping, being held, placed,
 * switched off and on, and stepping with game time. Each test builds a small world, runs frames
 * and reads transforms, velocities or the step count. Much of it concerns the two-way link between
 * transform and body: physics writes the pose of a moving body, and a pose written by code has to
 * reach physics, even for a body that sleeps.
 */
#include <gtest/gtest.h>

#include "tests/engine/physics/physics_fixture.h"

using namespace physics_fixture;
using engine::Vec3;

namespace {

class RigidBodyTest : public ::testing::Test {
 protected:
  std::unique_ptr<engine::Engine> e = makeEngine();
};

TEST_F(RigidBodyTest, DroppedBoxComesToRestOnTheGroundAndSleeps) {
  flatGround(*e);
  auto& crate = box(*e, "Crate", {0, 5, 0}, {1, 1, 1}, 20);
  crate.transform().setEulerAngles({10, 20, 30});
  auto& body = crate.get<engine::RigidBody>();
  run(*e, 20);
  EXPECT_LT(crate.transform().position().y, 5.0f);
  EXPECT_LT(body.velocity().y, -1.0f);  // falling
  run(*e, 300);
  Vec3 p = crate.transform().position();
  // The box is 1 m high, so its centre rests at 0.5.
  EXPECT_NEAR(p.y, 0.5f, 0.05f);  // half its height above the ground
  EXPECT_NEAR(p.x, 0, 1.0f);
  EXPECT_LT(body.velocity().length(), 0.01f);
  EXPECT_TRUE(body.isSleeping());
  // Resting flat: one face down, whatever its starting tilt.
  Vec3 up = crate.transform().up();
  EXPECT_GT(std::max({std::abs(up.x), std::abs(up.y), std::abs(up.z)}), 0.999f);
}

TEST_F(RigidBodyTest, KinematicBodyHoldsStillUnderGravityThenFallsWhenReleased) {
  flatGround(*e);
  auto& o = box(*e, "Held", {3, 10, 4}, {1, 1, 1}, 10, true);
  auto& body = o.get<engine::RigidBody>();
  run(*e, 120);
  // Exact comparison is intended: a held body's position is not to be touched at all, not even by
  // rounding.
  EXPECT_EQ(o.transform().position(), (Vec3{3, 10, 4}));
  EXPECT_EQ(body.velocity(), (Vec3{}));
  body.setKinematic(false);
  run(*e, 30);
  EXPECT_LT(o.transform().position().y, 9.0f);
  EXPECT_NEAR(o.transform().position().x, 3, 1e-3f);
  // Held again mid-fall: it stops where it is, velocity cleared at once.
  body.setKinematic(true);
  // Read before another frame runs, so setKinematic itself has to clear the velocity.
  EXPECT_EQ(body.velocity(), (Vec3{}));
  float y = o.transform().position().y;
  run(*e, 60);
  EXPECT_EQ(o.transform().position().y, y);
  body.setKinematic(false);
  run(*e, 300);
  EXPECT_NEAR(o.transform().position().y, 0.5f, 0.05f);
}

TEST_F(RigidBodyTest, PlacingABodyInCodeTeleportsItWithoutAJolt) {
  flatGround(*e);
  auto& o = box(*e, "Crate", {0, 0.5f, 0}, {1, 1, 1}, 10);
  box(*e, "Neighbour", {20, 0.5f, 0}, {1, 1, 1}, 10);
  auto& body = o.get<engine::RigidBody>();
  run(*e, 120);
  // Gives the crate a speed that would carry on after the teleport if placing it did not clear the
  // velocity.
  body.setVelocity({5, 0, 0});
  run(*e, 5);
  // The game's placement: local position, then world rotation.
  o.transform().setLocalPosition({50, 0.5f, 50});
  o.transform().setEulerAngles({0, -281.3f, 0});
  run(*e, 1);
  EXPECT_NEAR(o.transform().position().x, 50, 1e-3f);
  EXPECT_NEAR(o.transform().position().z, 50, 1e-3f);
  EXPECT_LT(body.velocity().length(), 0.2f);  // the old velocity is gone
  run(*e, 120);
  EXPECT_NEAR(o.transform().position().x, 50, 0.01f);
  EXPECT_NEAR(o.transform().position().z, 50, 0.01f);
  // The same direction as 78.7 degrees, but the angle must come back in the turn it was written
  // in, not wrapped to another range.
  EXPECT_NEAR(o.transform().eulerAngles().y, -281.3f, 0.05f);  // written near as given
  // The crate jumps from one place to the other without sweeping through what lies between, so the
  // neighbour is not pushed.
  EXPECT_NEAR(e->findActive("Neighbour")->transform().position().x, 20, 1e-3f);
}

TEST_F(RigidBodyTest, TimeScaleZeroStopsTheSimulation) {
  flatGround(*e);
  auto& o = box(*e, "Crate", {0, 10, 0}, {1, 1, 1}, 10);
  run(*e, 10);
  Vec3 before = o.transform().position();
  e->time().setTimeScale(0);
  run(*e, 60);
  // Counts the steps of the latest frame, not a running total: it is 0 here and 1 after the single
  // frame below.
  EXPECT_EQ(e->physics().stepsTaken(), 0);
  EXPECT_EQ(o.transform().position(), before);
  e->time().setTimeScale(1);
  run(*e, 1);
  EXPECT_EQ(e->physics().stepsTaken(), 1);
  EXPECT_LT(o.transform().position().y, before.y);
}

TEST_F(RigidBodyTest, StepsFollowGameTimeAndASlowFrameRunsABoundedNumber) {
  struct Case {
    float dt;
    int steps;
  } cases[] = {{1 / 60.0f, 1}, {1 / 30.0f, 2}, {0.5f, engine::Physics::kMaxStepsPerFrame}};
  // A new engine for each case, so no time left over from one frame length leaks into the next.
  for (const auto& c : cases) {
    auto fresh = makeEngine();
    // Half a second would need 30 steps at 60 a second; the frame stops at the limit instead.
    fresh->frame(c.dt);
    EXPECT_EQ(fresh->physics().stepsTaken(), c.steps) << "dt " << c.dt;
    fresh->frame(1 / 60.0f);  // the slow frame's backlog is dropped, not carried
    EXPECT_EQ(fresh->physics().stepsTaken(), 1) << "after dt " << c.dt;
  }
  // At 120 frames a second every other frame steps.
  int total = 0;
  for (int i = 0; i < 120; ++i) {
    e->frame(1 / 120.0f);
    total += e->physics().stepsTaken();
  }
  // 120 frames of 1/120 s are one second, or 60 steps. Rounding of the summed frame times may move
  // one step across the end, hence the tolerance of one.
  EXPECT_NEAR(total, 60, 1);
}

TEST_F(RigidBodyTest, DeactivatedBodyLeavesTheWorldAndComesBackWhereItWas) {
  flatGround(*e);
  auto& o = box(*e, "Crate", {0, 10, 0}, {1, 1, 1}, 10);
  run(*e, 10);
  o.SetActive(false);
  // Read after the body is switched off and before any frame, so the check below catches a body
  // that goes on falling while inactive.
  Vec3 at = o.transform().position();
  run(*e, 60);
  EXPECT_EQ(o.transform().position(), at);
  o.SetActive(true);
  run(*e, 300);
  EXPECT_NEAR(o.transform().position().y, 0.5f, 0.05f);
}

TEST_F(RigidBodyTest, RaycastFindsTheGroundAndSkipsTriggers) {
  flatGround(*e, 400, 2);
  // Spans heights 4 to 6 right under the ray. If triggers counted, the hit would come at distance
  // 14 instead of at the ground, 18 m down.
  auto& pad = box(*e, "Pad", {0, 5, 0}, {4, 2, 4}, 0);
  pad.get<engine::Collider>().isTrigger = true;
  auto hit = e->physics().raycast({0, 20, 0}, {0, -1, 0}, 100);
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->point.y, 2, 1e-3f);
  EXPECT_NEAR(hit->distance, 18, 1e-3f);
  EXPECT_EQ(hit->collider->gameObject().name(), "Ground");
  // Upwards there is nothing to hit, and the result is empty.
  EXPECT_FALSE(e->physics().raycast({0, 20, 0}, {0, 1, 0}, 100));
}

}  // namespace

namespace {

TEST_F(RigidBodyTest, ABodyFallingOutOfTheWorldIsHeldAndLoggedOnceUntilPlacedAgain) {
  std::vector<std::string> errors;
  // Collects errors alone, so other log output does not upset the count of one.
  e->log().addSink([&](engine::LogLevel level, std::string_view text) {
    if (level == engine::LogLevel::Error) errors.emplace_back(text);
  });
  auto& o = box(*e, "Crate", {0, 10, 0}, {1, 1, 1}, 10);  // no ground at all
  // 1200 frames, long enough to fall more than 1000 m and to show that the message is not repeated
  // on later frames.
  run(*e, 60 * 20);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("RigidBody on 'Crate' fell out of the world"), std::string::npos);
  float y = o.transform().position().y;
  EXPECT_LT(y, -1000.0f);
  run(*e, 60);
  // Stays exactly where it was stopped, even though nothing is below it.
  EXPECT_EQ(o.transform().position().y, y);
  EXPECT_EQ(o.get<engine::RigidBody>().velocity(), (Vec3{}));
  // Placed back by code, it falls again.
  flatGround(*e);
  // Writing the position is enough to release the body; the test does not touch its kinematic
  // flag.
  o.transform().setPosition({0, 5, 0});
  run(*e, 180);
  EXPECT_NEAR(o.transform().position().y, 0.5f, 0.05f);
}

}  // namespace

namespace {

// Every shape comes to rest on a static triangle-mesh floor, at its own height.
TEST_F(RigidBodyTest, EachShapeRestsOnAMeshFloor) {
  auto& floor = e->createObject("Floor");
  auto& mesh = floor.addComponent<engine::Collider>();
  mesh.shape = engine::ColliderShape::Mesh;
  // Four corners of a 100 m square and two triangles sharing a diagonal. The corner order matters:
  // for both triangles the cross product of the first edge and the second points up.
  mesh.vertices = {{-50, 0, -50}, {50, 0, -50}, {50, 0, 50}, {-50, 0, 50}};
  mesh.triangles = {0, 2, 1, 0, 3, 2};
  // The expected height of the centre is half the height for the box and the radius for the round
  // shapes. Fields a shape has no use for are filled in all the same.
  struct Case {
    engine::ColliderShape shape;
    Vec3 size;
    float radius, height, restY;
  } cases[] = {
      {engine::ColliderShape::Box, {2, 1, 2}, 0.5f, 2, 0.5f},
      {engine::ColliderShape::Sphere, {1, 1, 1}, 0.7f, 2, 0.7f},
      {engine::ColliderShape::Capsule, {1, 1, 1}, 0.3f, 0.5f, 0.3f},  // shorter than wide: a ball
  };
  std::vector<engine::GameObject*> bodies;
  float x = -20;
  for (const auto& c : cases) {
    auto& o = e->createObject("Shape");
    // x grows before it is used, so the bodies stand at -10, 0 and 10, and the capsule below at
    // 20, too far apart to touch.
    o.transform().setPosition({x += 10, 3, 0});
    o.addComponent<engine::RigidBody>().mass = 10;
    auto& col = o.addComponent<engine::Collider>();
    col.shape = c.shape;
    col.size = c.size;
    col.radius = c.radius;
    col.height = c.height;
    bodies.push_back(&o);
  }
  // A capsule standing up topples and lies on its side.
  auto& pill = e->createObject("Pill");
  pill.transform().setPosition({20, 3, 0});
  // Five degrees off upright, because a capsule standing perfectly straight could stay balanced on
  // its end.
  pill.transform().setEulerAngles({0, 0, 5});
  pill.addComponent<engine::RigidBody>().mass = 10;
  auto& pc = pill.addComponent<engine::Collider>();
  pc.shape = engine::ColliderShape::Capsule;
  pc.radius = 0.3f;
  pc.height = 2;
  run(*e, 600);
  for (size_t i = 0; i < bodies.size(); ++i)
    EXPECT_NEAR(bodies[i]->transform().position().y, cases[i].restY, 0.05f) << "case " << i;
  // Lying down, its centre is one radius above the floor and its long axis is level, so the up
  // vector has almost no height.
  EXPECT_NEAR(pill.transform().position().y, 0.3f, 0.05f);
  EXPECT_LT(std::abs(pill.transform().up().y), 0.1f);
}

}  // namespace

// Resting bodies are left unvisited while nothing they depend on changes; each kind
// of change made by code after a long quiet spell still reaches them.
TEST(RestingBodies, ChangesByCodeAfterAQuietSpellReachThem) {
  auto e = makeEngine();
  flatGround(*e);
  auto& carrier = e->createObject("Carrier");
  auto& crate = box(*e, "Crate", {0, 0.5f, 0}, {1, 1, 1}, 10);
  crate.setParent(&carrier, true);
  auto& other = box(*e, "Other", {10, 0.5f, 0}, {1, 1, 1}, 10);
  // Long enough for both boxes to fall asleep, which the asserts confirm. Without that the checks
  // below would not exercise sleeping bodies at all.
  run(*e, 400);
  ASSERT_TRUE(crate.get<engine::RigidBody>().isSleeping());
  ASSERT_TRUE(other.get<engine::RigidBody>().isSleeping());

  carrier.transform().setPosition({0, 3, 5});  // the parent moves: the body goes along
  run(*e, 2);
  // Carried 5 m along z by its parent. Two frames are too few for it to land, so it must also be
  // awake again.
  EXPECT_NEAR(crate.transform().position().z, 5, 0.01f);
  EXPECT_FALSE(crate.get<engine::RigidBody>().isSleeping());
  run(*e, 400);
  EXPECT_NEAR(crate.transform().position().y, 0.5f, 0.05f) << "it fell from where it was put";

  other.transform().setPosition({10, 4, 0});  // a sleeper placed by code
  // A sleeper that was moved but not woken would hang at a height of 4.
  run(*e, 30);
  EXPECT_LT(other.transform().position().y, 4.0f);
  run(*e, 400);
  ASSERT_TRUE(other.get<engine::RigidBody>().isSleeping());

  other.get<engine::RigidBody>().setKinematic(true);  // held, then lifted: it stays up
  other.transform().setPosition({10, 6, 0});
  run(*e, 60);
  // Sixty frames without sinking show that the body is held at its new height and not at the one
  // where it slept.
  EXPECT_NEAR(other.transform().position().y, 6, 1e-4f);
  other.get<engine::RigidBody>().setKinematic(false);
  run(*e, 60);
  EXPECT_LT(other.transform().position().y, 5.0f);

  carrier.SetActive(false);  // out of the world with its parent...
  run(*e, 2);
  // Kept as a reference from before the ground is switched off, and used to switch it off.
  auto& ground = e->find("Ground");
  ground.SetActive(false);  // ...so it does not fall when the ground goes
  run(*e, 60);
  // The crate's own switch was not touched; its parent being inactive is what keeps it out of the
  // simulation.
  EXPECT_NEAR(crate.transform().position().y, 0.5f, 0.05f);
  EXPECT_LT(other.transform().position().y, -1.0f) << "the other one falls";
}
