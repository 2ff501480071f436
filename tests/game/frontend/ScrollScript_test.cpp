/*
 * Checks that the component moves its object by speed times direction per second of game time,
 * along the object's own axes and without end. Each test adds it to a new object in the 1_Levels
 * scene, lets frames run and reads the position.
 */
#include "game/frontend/ScrollScript.h"

#include <gtest/gtest.h>

#include "support/session_fixture.h"

namespace {

using testing_support::run;

TEST(ScrollScript, SlidesAlongItsOwnAxesByGameTime) {
  struct Case {
    const char* name;
    engine::Vec2 speed, direction;
    float rotationZ, timeScale;
    engine::Vec3 after;  // position after one second, from the origin
  };
  // Speed and direction multiply per axis: {2, 4} with {1, -0.5} moves by {2, -2} in a second.
  // Turned by 90 degrees about z, the local step {-3, 0} points along {0, -3}.
  const Case cases[] = {
      {"defaults", {3, 0}, {-1, 0}, 0, 1, {-3, 0, 0}},
      {"no direction", {3, 0}, {0, 0}, 0, 1, {0, 0, 0}},
      {"game time stopped", {3, 0}, {-1, 0}, 0, 0, {0, 0, 0}},
      {"both axes", {2, 4}, {1, -0.5f}, 0, 1, {2, -2, 0}},
      {"turned a quarter", {3, 0}, {-1, 0}, 90, 1, {0, -3, 0}},
  };
  for (const Case& c : cases) {
    app::Session s(testing_support::sceneOptions("1_Levels"));
    engine::GameObject& o = s.engine().createObject("Clouds");
    o.transform().setEulerAngles({0, 0, c.rotationZ});
    auto& scroll = o.addComponent<ScrollScript>();
    scroll.speed = c.speed;
    scroll.direction = c.direction;
    run(s, {"frames 1"});  // starts; moves from the next frame
    // Puts the object at the origin after the starting frame, so the position read later is the
    // movement of the measured second alone.
    o.transform().setPosition({0, 0, 0});
    s.engine().time().setTimeScale(c.timeScale);
    run(s, {"wait 1"});
    const engine::Vec3 p = o.transform().position();
    EXPECT_NEAR(p.x, c.after.x, 1e-3) << c.name;
    EXPECT_NEAR(p.y, c.after.y, 1e-3) << c.name;
    EXPECT_NEAR(p.z, c.after.z, 1e-3) << c.name;
  }
}

TEST(ScrollScript, NeverWrapsBack) {
  app::Session s(testing_support::sceneOptions("1_Levels"));
  engine::GameObject& o = s.engine().createObject("Clouds");
  o.addComponent<ScrollScript>();
  run(s, {"wait 20"});
  // 20 seconds at 3 units make 60; the limit of 59 leaves room for the first frame, which does not
  // move it.
  EXPECT_LT(o.transform().position().x, -59);
}

}  // namespace
