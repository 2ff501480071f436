/*
 * Checks how the vehicle camera trails its target and how the minimap places icons around its own.
 * Each test gets a fresh engine from its fixture, changes targets, transforms or time scale
 * directly, runs frames and compares the outcome with a place worked out separately. The camera
 * tests measure against the ideal spot behind a car, the minimap tests read the markers after a
 * frame has run.
 */
#include <gtest/gtest.h>

#include "tests/engine/physics/physics_fixture.h"

using namespace physics_fixture;
using engine::Vec3;

namespace {

class VehicleCameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    flatGround(*e, 2000);
    a = &car(*e, {0, 0.96f, 0});
    b = &car(*e, {300, 0.96f, 0}, 90);
    auto& o = e->createObject("MainVehicleCamera");
    cam = &o.addComponent<engine::VehicleCamera>();
    cam->target = a;
    cam->distance = 7;
    cam->height = 3;
  }
  // The ideal spot without smoothing. Forward is flattened and scaled back to length one, so a
  // pitched vehicle keeps the full horizontal distance; the target must not point straight up or
  // down. Distance and height are read from the camera at each call, so the result follows the
  // values a test sets.
  Vec3 behind(const engine::GameObject& t) const {
    Vec3 f = t.transform().forward();
    Vec3 flat = Vec3{f.x, 0, f.z} * (1 / std::sqrt(f.x * f.x + f.z * f.z));
    return t.transform().position() - flat * cam->distance + Vec3{0, cam->height, 0};
  }
  Vec3 at() const { return cam->transform().position(); }

  std::unique_ptr<engine::Engine> e = makeEngine();
  engine::GameObject *a = nullptr, *b = nullptr;
  engine::VehicleCamera* cam = nullptr;
};

TEST_F(VehicleCameraTest, SitsBehindItsTargetLookingAtItAndLagsWhileItDrives) {
  run(*e, 1);
  EXPECT_LT((at() - behind(*a)).length(), 0.01f);
  Vec3 look = cam->transform().forward();
  Vec3 toTarget = a->transform().position() - at();
  // Both vectors have length one, so a dot product above 0.999 allows about 2.6 degrees of aiming
  // error.
  EXPECT_GT(dot(look, toTarget * (1 / toTarget.length())), 0.999f);

  a->get<engine::VehicleController>().throttle = 1;
  run(*e, 120);
  float lag = (at() - behind(*a)).length();
  EXPECT_GT(lag, 0.5f);  // smoothed: trailing the ideal spot
  EXPECT_LT(lag, 10.0f);
  EXPECT_LT(at().z, a->transform().position().z);
  a->get<engine::VehicleController>().throttle = 0;
  a->get<engine::VehicleController>().brake = 1;
  run(*e, 300);
  EXPECT_LT((at() - behind(*a)).length(), 0.05f);  // caught up once it stopped
}

TEST_F(VehicleCameraTest, SwitchesTargetAtOnceAndStandsStillWithoutOne) {
  run(*e, 10);
  cam->target = b;
  cam->distance = 17;
  cam->height = 10;
  run(*e, 1);
  EXPECT_LT((at() - behind(*b)).length(), 0.01f);  // no glide across the map
  // 17 m behind a car at x 300 is x 283.
  EXPECT_NEAR(at().x, 300 - 17, 0.05f);            // b faces +x
  cam->target = {};
  Vec3 still = at();
  run(*e, 30);
  EXPECT_EQ(at(), still);
}

TEST_F(VehicleCameraTest, FrozenTimeHoldsTheCameraButATargetChangeStillSnaps) {
  run(*e, 10);
  // This shifts the ideal spot 20 m along z, so a camera that still followed would fail the
  // equality below.
  a->transform().setLocalPosition({0, 0.96f, 20});  // moved while frozen
  e->time().setTimeScale(0);
  Vec3 before = at();
  run(*e, 30);
  EXPECT_EQ(at(), before);
  cam->target = b;
  run(*e, 1);
  EXPECT_LT((at() - behind(*b)).length(), 0.01f);
}

class MinimapTest : public ::testing::Test {
 protected:
  engine::MinimapIcon& icon(const std::string& name, Vec3 at, float yaw = 0) {
    auto& o = e->createObject(name);
    o.transform().setPosition(at);
    o.transform().setEulerAngles({0, yaw, 0});
    return o.addComponent<engine::MinimapIcon>();
  }
  // Matches by the icon's address, not its name. An icon without a marker throws, which ends the
  // test there.
  const engine::MinimapSystem::Marker& marker(const engine::MinimapIcon& i) const {
    for (const auto& m : map->markers())
      if (m.icon.get() == &i) return m;
    throw std::runtime_error("no marker");
  }
  std::unique_ptr<engine::Engine> e = makeEngine();
  engine::MinimapSystem* map = nullptr;
};

TEST_F(MinimapTest, FollowsItsTargetAndPlacesEveryIconTurnedWithTheHeading) {
  auto& early = icon("TruckMapIcon", {100, 0, 50}, 90);  // before the system exists
  map = &e->createObject("MapSystemRoot").addComponent<engine::MinimapSystem>();
  map->range = 100;
  auto& late = icon("CarMapIcon", {150, 0, 50});
  auto& far = icon("FarIcon", {900, 0, 50});
  auto& hidden = icon("HiddenIcon", {110, 0, 50});
  hidden.visible = false;
  auto& off = icon("OffIcon", {100, 0, 60});
  off.gameObject().SetActive(false);
  map->target = &early.gameObject();
  run(*e, 1);
  // Hidden, inactive and out-of-range icons keep a marker too; their visible flag is what differs.
  EXPECT_EQ(map->markers().size(), 5u);
  EXPECT_EQ(map->center(), (Vec3{100, 0, 50}));
  EXPECT_NEAR(map->heading(), 90, 1e-3f);
  // The target faces +x, so +x is up on the map.
  EXPECT_NEAR(marker(late).mapPosition.x, 0, 1e-4f);
  // 50 m ahead of the target over a range of 100 gives 0.5.
  EXPECT_NEAR(marker(late).mapPosition.y, 0.5f, 1e-4f);
  // The icon's yaw of 0 less the map's heading of 90.
  EXPECT_NEAR(marker(late).heading, -90, 1e-3f);
  EXPECT_TRUE(marker(late).visible);
  EXPECT_TRUE(marker(early).visible);
  EXPECT_FALSE(marker(far).visible);     // off the map
  EXPECT_FALSE(marker(hidden).visible);  // switched off
  EXPECT_FALSE(marker(off).visible);     // inactive
  // The map follows its target when it moves and when the target changes.
  early.transform().setPosition({100, 0, 0});
  map->target = &late.gameObject();
  run(*e, 1);
  EXPECT_EQ(map->center(), (Vec3{150, 0, 50}));
  EXPECT_NEAR(marker(early).mapPosition.x, -0.5f, 1e-4f);  // facing +z now: west is left
  // The icon at (100, 0) is 50 m short of the centre (150, 50) on both axes, and -50 / 100 is
  // -0.5.
  EXPECT_NEAR(marker(early).mapPosition.y, -0.5f, 1e-4f);
  // No frame runs before the count, so the marker has to go together with its object.
  e->destroyImmediate(far.gameObject());
  EXPECT_EQ(map->markers().size(), 4u);
}

}  // namespace
