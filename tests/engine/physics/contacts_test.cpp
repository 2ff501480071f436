#include <gtest/gtest.h>

#include "tests/engine/physics/physics_fixture.h"

using namespace physics_fixture;
using engine::Vec3;
using Seen = std::vector<std::string>;

namespace {

class ContactsTest : public ::testing::Test {
 protected:
  void SetUp() override { flatGround(*e, 1000); }

  ContactLog& logOn(engine::GameObject& o) { return o.addComponent<ContactLog>(); }
  engine::GameObject& trigger(const std::string& name, Vec3 at, Vec3 size) {
    auto& o = box(*e, name, at, size, 0);
    o.get<engine::Collider>().isTrigger = true;
    return o;
  }
  // Full throttle for `frames`, straight ahead.
  void drive(engine::GameObject& v, int frames, float throttle = 1) {
    auto& vc = v.get<engine::VehicleController>();
    vc.throttle = throttle;
    run(*e, frames);
    vc.throttle = 0;
  }

  std::unique_ptr<engine::Engine> e = makeEngine();
};

TEST_F(ContactsTest, DrivingThroughATriggerEntersItOnce) {
  auto& v = car(*e, {0, 0.96f, 0});
  auto& pad = trigger("DeliveryPoint", {0, 1, 40}, {8, 6, 8});
  auto& padLog = logOn(pad);
  auto& carLog = logOn(v);
  auto& collidersLog = logOn(*v.children()[0]);
  run(*e, 30);
  EXPECT_TRUE(padLog.seen.empty());
  drive(v, 300);  // in, through and out the far side
  EXPECT_GT(v.transform().position().z, 50.0f);
  EXPECT_EQ(padLog.seen, (Seen{"trigger:Colliders"}));
  EXPECT_EQ(carLog.seen, (Seen{"trigger:DeliveryPoint"}));
  EXPECT_EQ(collidersLog.seen, (Seen{"trigger:DeliveryPoint"}));
  // Back through it: a second entry.
  v.transform().setEulerAngles({0, 180, 0});
  run(*e, 1);
  drive(v, 300);
  EXPECT_LT(v.transform().position().z, 30.0f);
  EXPECT_EQ(padLog.seen.size(), 2u);
}

TEST_F(ContactsTest, StoppingInsideATriggerStaysOneEntry) {
  auto& v = car(*e, {0, 0.96f, 0});
  auto& padLog = logOn(trigger("DeliveryPoint", {0, 1, 15}, {8, 6, 8}));
  run(*e, 30);
  auto& vc = v.get<engine::VehicleController>();
  vc.throttle = 0.5f;
  while (v.transform().position().z < 14) run(*e, 1);
  vc.throttle = 0;
  vc.brake = 1;
  run(*e, 300);  // stopped inside, then fallen asleep there
  EXPECT_NEAR(v.transform().position().z, 15, 4.0f);
  EXPECT_NEAR(v.transform().position().y, 0.96f, 0.05f);  // the wheels still stand on the ground
  EXPECT_EQ(padLog.seen.size(), 1u);
}

TEST_F(ContactsTest, HeldBodiesDoNotEnterTriggersUntilReleasedNorEnterAgainWhereTheyStand) {
  auto& v = car(*e, {0, 0.96f, 0});
  auto& body = v.get<engine::RigidBody>();
  body.setKinematic(true);
  auto& padLog = logOn(trigger("DeliveryPoint", {0, 1, 0}, {8, 6, 8}));
  run(*e, 60);
  EXPECT_TRUE(padLog.seen.empty());
  body.setKinematic(false);
  run(*e, 2);
  EXPECT_EQ(padLog.seen, (Seen{"trigger:Colliders"}));
  // Frozen a while (as a pause does) and let go where it stands: still the same entry.
  run(*e, 60);
  body.setKinematic(true);
  run(*e, 60);
  body.setKinematic(false);
  run(*e, 60);
  EXPECT_EQ(padLog.seen, (Seen{"trigger:Colliders"}));
  // Placed elsewhere while held and brought back: a new entry.
  body.setKinematic(true);
  v.transform().setLocalPosition({30, 0.96f, 0});
  run(*e, 30);
  body.setKinematic(false);
  run(*e, 30);
  body.setKinematic(true);
  v.transform().setLocalPosition({0, 0.96f, 0});
  run(*e, 1);
  body.setKinematic(false);
  run(*e, 30);
  EXPECT_EQ(padLog.seen, (Seen{"trigger:Colliders", "trigger:Colliders"}));
}

TEST_F(ContactsTest, DrivingIntoAnObstacleCollidesOnce) {
  auto& v = car(*e, {0, 0.96f, 0});
  auto& wall = box(*e, "Wall", {0, 2, 30}, {20, 4, 1}, 0);
  wall.setTag("gameover");
  auto& wallLog = logOn(wall);
  auto& carLog = logOn(v);
  run(*e, 30);
  drive(v, 300);  // into the wall and pressing on
  run(*e, 120);
  EXPECT_LT(v.transform().position().z, 30.0f);
  EXPECT_EQ(wallLog.seen, (Seen{"collision:Colliders"}));
  EXPECT_EQ(carLog.seen, (Seen{"collision:Wall"}));
}

TEST_F(ContactsTest, ResolvesWhichColliderOfABodyTouched) {
  // A body with two colliders: only the one that reaches the gate is reported.
  auto& v = car(*e, {0, 0.96f, 0});
  auto& mirror = e->createObject("Mirror", &v);
  mirror.transform().setLocalPosition({3, 0, 0});
  mirror.addComponent<engine::Collider>().size = {0.3f, 0.3f, 0.3f};
  auto& gateLog = logOn(trigger("Gate", {-1, 1, 20}, {2, 6, 2}));
  auto& postLog = logOn(trigger("Post", {3, 1, 20}, {1, 6, 1}));
  run(*e, 30);
  drive(v, 240);
  EXPECT_GT(v.transform().position().z, 22.0f);
  EXPECT_EQ(gateLog.seen, (Seen{"trigger:Colliders"}));
  EXPECT_EQ(postLog.seen, (Seen{"trigger:Mirror"}));
}

TEST_F(ContactsTest, ADestroyedBodyLeavesAndWhatComesNextIsANewContact) {
  auto& a = box(*e, "A", {0, 3, 0}, {1, 1, 1}, 5);
  auto& b = box(*e, "B", {0, 0.5f, 0}, {2, 1, 2}, 5);
  auto& log = logOn(a);
  run(*e, 60);
  ASSERT_EQ(log.seen, (Seen{"collision:B"}));
  e->destroyImmediate(b);
  run(*e, 120);
  EXPECT_EQ(log.seen, (Seen{"collision:B", "collision:Ground"}));
}

// A trigger riding on a body overlaps the body's own collider all the time: that is
// no contact, while the trigger the body reaches is.
TEST_F(ContactsTest, ABodyNeverTouchesItselfThroughItsOwnTrigger) {
  auto& v = car(*e, {0, 0.96f, 0});
  auto& sensor = e->createObject("Sensor", &v);
  sensor.transform().setLocalPosition({0, 0.3f, 0});
  auto& sc = sensor.addComponent<engine::Collider>();
  sc.size = {1, 0.5f, 1};
  sc.isTrigger = true;
  auto& sensorLog = logOn(sensor);
  auto& carLog = logOn(v);
  auto& gateLog = logOn(trigger("Gate", {0, 1, 20}, {4, 6, 2}));
  run(*e, 30);
  drive(v, 240);
  ASSERT_GT(v.transform().position().z, 22.0f);
  for (const auto& seen : {sensorLog.seen, carLog.seen}) {
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "trigger:Sensor"), 0);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "trigger:Colliders"), 0);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "trigger:Player_Car"), 0);
  }
  EXPECT_EQ(gateLog.seen, (Seen{"trigger:Colliders"})) << "the body itself still enters";
}

}  // namespace
