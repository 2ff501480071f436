/*
 * Tests the joint between a truck and its trailer: lining up at the start, staying together
 * through turns, following when the truck is placed by code, and towing after both were held. The
 * fixture builds flat ground, a truck and a trailer hitched to it, and each test runs frames and
 * compares the two poses. The main measure is the distance between the two hitch points in world
 * space, which is near zero while the joint holds.
 */
#include <gtest/gtest.h>

#include "tests/engine/physics/physics_fixture.h"

using namespace physics_fixture;
using engine::Vec3;

namespace {

class HitchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    flatGround(*e, 1000);
    rig = &truck(*e, {0, 2.1f, 0});
    cart = &trailer(*e, *rig);
  }

  // World points of the two halves of the hitch.
  float gap() const {
    const auto& h = cart->get<engine::Hitch>();
    Vec3 a = rig->transform().position() + rig->transform().rotation().rotate(h.towAnchor);
    Vec3 b = cart->transform().position() + cart->transform().rotation().rotate(h.anchor);
    return (a - b).length();
  }
  // Degrees in the range -180 to 180, with 0 along +z and 90 along +x. It jumps at the back, so
  // differences between two headings need wrapping.
  static float heading(const engine::GameObject& o) {
    Vec3 f = o.transform().forward();
    return std::atan2(f.x, f.z) * 57.29578f;
  }

  std::unique_ptr<engine::Engine> e = makeEngine();
  engine::GameObject* rig = nullptr;
  engine::GameObject* cart = nullptr;
};

TEST_F(HitchTest, TrailerStartsLinedUpBehindAndRests) {
  run(*e, 120);
  EXPECT_LT(gap(), 0.05f);
  // The truck's hitch point is 2 m behind its centre and the trailer's 3.5 m ahead of its own, so
  // the centres are 5.5 m apart.
  EXPECT_NEAR(cart->transform().position().z, -5.5f, 0.1f);
  EXPECT_NEAR(cart->transform().position().y, 2.1f, 0.1f);
  // Two axles with a wheel on each side.
  EXPECT_EQ(cart->get<engine::RigidBody>().wheels().size(), 4u);
  EXPECT_LT(rig->get<engine::RigidBody>().velocity().length(), 0.01f);
  EXPECT_LT(cart->get<engine::RigidBody>().velocity().length(), 0.01f);
}

TEST_F(HitchTest, TrailerFollowsThroughAFullCircleWithoutComingApart) {
  auto& vc = rig->get<engine::VehicleController>();
  run(*e, 60);
  vc.throttle = 0.5f;
  vc.steer = 1;
  vc.steeringWheelControl = true;
  float turned = 0, last = heading(*cart), worstGap = 0, worstTilt = 0;
  // Stops after 400 degrees, a little over a full circle, or after 1800 frames if the truck never
  // gets that far.
  for (int i = 0; i < 60 * 30 && turned < 400; ++i) {
    run(*e, 1);
    float h = heading(*cart);
    float d = h - last;
    // Undoes the jump at 180: from 179 to -179 the difference is -358, which becomes a turn of 2.
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    turned += d;
    last = h;
    worstGap = std::max(worstGap, gap());
    worstTilt = std::max(worstTilt, 1 - cart->transform().up().y);
    // Never folded beyond the hitch's limit.
    float bend = std::acos(std::clamp(dot(rig->transform().forward(), cart->transform().forward()), -1.0f, 1.0f));
    ASSERT_LT(bend * 57.29578f, cart->get<engine::Hitch>().maxYaw + 2) << "frame " << i;
  }
  EXPECT_GE(turned, 360.0f);
  EXPECT_LT(worstGap, 0.1f);
  EXPECT_LT(worstTilt, 0.02f);  // upright: under about 11 degrees
  // Straightening out, the trailer lines up behind again.
  vc.steer = 0;
  run(*e, 600);
  // The remainder brings the difference into -180 to 180, so headings of 179 and -179 count as 2
  // degrees apart.
  EXPECT_NEAR(std::remainder(heading(*rig) - heading(*cart), 360.0f), 0, 3.0f);
}

TEST_F(HitchTest, PlacingTheTruckBringsTheTrailerAlong) {
  // The second pass goes on in the same world, from where the first one left the truck and
  // trailer.
  for (bool held : {false, true}) {
    SCOPED_TRACE(held ? "held" : "simulated");
    run(*e, 60);
    rig->get<engine::RigidBody>().setKinematic(held);
    cart->get<engine::RigidBody>().setKinematic(held);
    Vec3 at = held ? Vec3{-15, 2.1f, 300} : Vec3{200, 2.1f, 100};
    rig->transform().setLocalPosition(at);
    rig->transform().setEulerAngles({0, 90, 0});
    run(*e, 1);
    // Behind means towards -x when facing +x.
    EXPECT_NEAR(cart->transform().position().x, at.x - 5.5f, 0.05f);
    EXPECT_NEAR(cart->transform().position().z, at.z, 0.05f);
    EXPECT_NEAR(heading(*cart), 90, 0.5f);
    // Being brought along must not change whether the trailer is held.
    EXPECT_EQ(cart->get<engine::RigidBody>().isKinematic(), held);
    run(*e, 120);
    EXPECT_LT(gap(), 0.05f);
    EXPECT_NEAR(cart->transform().position().y, 2.1f, 0.1f);
    EXPECT_NEAR(rig->transform().position().x, at.x, 0.05f);
  }
}

TEST_F(HitchTest, TruckReleasedWithItsTrailerDrivesOffTowingIt) {
  run(*e, 30);
  rig->get<engine::RigidBody>().setKinematic(true);
  cart->get<engine::RigidBody>().setKinematic(true);
  run(*e, 30);
  rig->get<engine::RigidBody>().setKinematic(false);
  cart->get<engine::RigidBody>().setKinematic(false);
  rig->get<engine::VehicleController>().throttle = 1;
  run(*e, 300);
  EXPECT_GT(rig->transform().position().z, 20.0f);
  EXPECT_NEAR(cart->transform().position().z, rig->transform().position().z - 5.5f, 0.2f);
  EXPECT_LT(gap(), 0.1f);
}

}  // namespace
