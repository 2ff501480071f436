/*
 * Checks how the menu camera is hung under a rig at the pivot and how horizontal drags turn that
 * rig. Scripted touch and mouse lines go in with a frame after each move, and the result is read
 * as the yaw of camParent. The rig does not exist until the component has started, so a frame runs
 * before it is selected.
 */
#include "game/frontend/MoveCam.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/session_fixture.h"

namespace {

using testing_support::run;

// The menu camera's orbit rig turn, degrees in [0, 360).
float yaw(app::Session& s) {
  engine::GameObject* rig = s.select("camParent");
  // ADD_FAILURE does not stop the test; the NAN then fails the caller's near comparison as well.
  if (!rig) {
    ADD_FAILURE() << "no camParent";
    return NAN;
  }
  float y = std::fmod(rig->transform().eulerAngles().y, 360.0f);
  // fmod keeps the sign, so a turn of -15 comes out as 345. Tiny negative rounding errors are left
  // as they are, or a rig at rest would read almost 360 and miss an expected 0.
  return y < -1e-3f ? y + 360 : y;
}

TEST(MoveCam, BuildsItsRigAtThePivotKeepingTheCameraWhereItWas) {
  app::Session s(testing_support::sceneOptions("0_MainMenu"));
  run(s, {"frames 1"});
  engine::GameObject* rig = s.select("camParent");
  ASSERT_NE(rig, nullptr);
  engine::GameObject& cam = *s.select("Main Camera");
  EXPECT_EQ(cam.parent(), rig);
  EXPECT_EQ(rig->transform().position(), s.select("MenuPivot")->transform().position());
  EXPECT_EQ(cam.get<MoveCam>().camParent.get(), rig);
  const engine::Vec3 p = cam.transform().position();
  EXPECT_NEAR(p.x, 0, 1e-4);
  EXPECT_NEAR(p.y, 1, 1e-4);
  EXPECT_NEAR(p.z, -10, 1e-4);

  // A quarter turn carries the camera round the pivot at the same distance.
  run(s, {"mouse 100 100 down", "frames 1", "mouse 400 100 move", "frames 1", "mouse 400 100 up",
          "frames 1"});
  // 300 pixels of drag give 90 degrees, which is 0.3 degrees per pixel.
  EXPECT_NEAR(yaw(s), 90, 1e-3);
  const engine::Vec3 q = cam.transform().position();
  EXPECT_NEAR(std::hypot(q.x, q.z), 10, 1e-3);
  EXPECT_NEAR(q.y, 1, 1e-4);
  // Only the size is compared, so either direction of turn passes here; the table in the next test
  // fixes the sign.
  EXPECT_NEAR(std::abs(q.x), 10, 1e-3);
}

TEST(MoveCam, TurnsByTheHorizontalDragOfFingerZeroOrThePrimaryButton) {
  struct Case {
    const char* name;
    bool natural;
    std::vector<std::string> script;
    float yaw;
  };
  // At 0.3 degrees per pixel, 50 pixels give 15, or 345 when inverted. With two fingers only the
  // 10 pixels of finger 0 count, giving 3. A finger put down elsewhere adds 50 and 10 pixels for
  // 18, and the jump of 450 between the two touches adds nothing.
  const std::vector<Case> cases = {
      {"finger 0", true, {"touch 0 100 100 began", "frames 1", "touch 0 150 100 moved", "frames 1"}, 15},
      {"finger 0, inverted", false,
       {"touch 0 100 100 began", "frames 1", "touch 0 150 100 moved", "frames 1"}, 345},
      {"finger 1 alone", true, {"touch 1 100 100 began", "frames 1", "touch 1 300 100 moved", "frames 1"}, 0},
      {"two fingers", true,
       {"touch 0 100 100 began", "touch 1 500 100 began", "frames 1", "touch 0 110 100 moved",
        "touch 1 900 100 moved", "frames 1"},
       3},
      {"vertical only", true,
       {"touch 0 100 100 began", "frames 1", "touch 0 100 400 moved", "frames 1",
        "touch 0 100 400 ended", "frames 1", "mouse 10 10 down",
        "frames 1", "mouse 10 500 move", "frames 1"},
       0},
      {"finger put down elsewhere", true,
       {"touch 0 100 100 began", "frames 1", "touch 0 150 100 moved", "frames 1",
        "touch 0 150 100 ended", "frames 1", "touch 0 600 100 began", "frames 1",
        "touch 0 610 100 moved", "frames 1"},
       18},
      {"mouse", true, {"mouse 100 100 down", "frames 1", "mouse 160 120 move", "frames 1"}, 18},
      {"mouse, inverted", false, {"mouse 100 100 down", "frames 1", "mouse 160 120 move", "frames 1"}, 342},
      {"mouse moved without the button", true, {"mouse 100 100 move", "frames 1", "mouse 600 100 move", "frames 1"}, 0},
  };
  for (const Case& c : cases) {
    app::Session s(testing_support::sceneOptions("0_MainMenu"));
    s.select("Main Camera")->get<MoveCam>().naturalMotion = c.natural;
    run(s, {"frames 1"});
    for (const std::string& line : c.script) run(s, {line});
    EXPECT_NEAR(yaw(s), c.yaw, 1e-3) << c.name;
  }
}

}  // namespace
