#include "game/frontend/Drag.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/session_fixture.h"

namespace {

using testing_support::run;

// Level selection's camera: orthographic, 5 units half-height over 720 pixels, at
// (0, 1, -10) looking along +z, so 72 window pixels are one unit, the window's centre
// is (0, 1) and its rows count downwards. Where a player sees a world point:
engine::Vec2 onScreen(engine::Vec3 p) { return {640 + p.x * 72, 360 - (p.y - 1) * 72}; }

TEST(Drag, FollowsThePointerKeepingTheGrabOffsetAndZZero) {
  app::Session s(testing_support::sceneOptions("1_Levels"));
  engine::GameObject& toy = s.engine().createObject("Toy");
  toy.transform().setPosition({2, 3, 4});
  Drag& drag = toy.addComponent<Drag>();
  std::vector<std::string> seen;
  drag.ActionDownEvent.add(&seen, [&] { seen.push_back("down"); });
  drag.ActionMoveEvent.add(&seen, [&] { seen.push_back("move"); });
  drag.ActionUpEvent.add(&seen, [&] { seen.push_back("up"); });
  s.engine().input().setCursorVisible(false);

  run(s, {"frames 1", "mouse 640 360 down", "call Toy Drag.OnMouseDown"});
  EXPECT_EQ(drag.offset, (engine::Vec3{2, 2, 14}));
  const engine::Vec2 grab = onScreen(toy.transform().position()) - engine::Vec2{640, 360};
  EXPECT_NEAR(grab.x, 144, 1e-3);  // seen right of the pointer and above it
  EXPECT_NEAR(grab.y, -144, 1e-3);

  // The pointer goes 72 pixels right and 144 down the window, then back up past the
  // start: the object goes with it each way, the grab point staying under it.
  struct Step {
    int x, y;
    engine::Vec3 world;
  };
  for (const Step& step : {Step{712, 504, {3, 1, 0}}, Step{568, 144, {1, 6, 0}}}) {
    const std::string at = std::to_string(step.x) + " " + std::to_string(step.y);
    run(s, {"mouse " + at + " move", "call Toy Drag.OnMouseDrag"});
    const engine::Vec3 p = toy.transform().position();
    EXPECT_NEAR(p.x, step.world.x, 1e-4) << at;
    EXPECT_NEAR(p.y, step.world.y, 1e-4) << at;
    EXPECT_EQ(p.z, 0) << at;
    const engine::Vec2 seenAt =
        onScreen(p) - engine::Vec2{static_cast<float>(step.x), static_cast<float>(step.y)};
    EXPECT_NEAR(seenAt.x, grab.x, 1e-3) << at;
    EXPECT_NEAR(seenAt.y, grab.y, 1e-3) << at;
  }

  run(s, {"mouse 568 144 up", "call Toy Drag.OnMouseUp"});
  EXPECT_TRUE(s.engine().input().cursorVisible());
  EXPECT_EQ(seen, (std::vector<std::string>{"down", "move", "move", "up"}));

  drag.ActionMoveEvent.remove(&seen);
  run(s, {"call Toy Drag.OnMouseDown", "call Toy Drag.OnMouseDrag"});
  EXPECT_EQ(seen.back(), "down");
}

TEST(Drag, WithoutAMainCameraItLogsAndStaysPut) {
  app::Session s(testing_support::sceneOptions("1_Levels"));
  s.select("Main Camera")->SetActive(false);
  engine::GameObject& toy = s.engine().createObject("Toy");
  toy.transform().setPosition({2, 3, 4});
  toy.addComponent<Drag>();
  run(s, {"frames 1", "call Toy Drag.OnMouseDown", "call Toy Drag.OnMouseDrag"});
  EXPECT_EQ(toy.transform().position(), (engine::Vec3{2, 3, 4}));
  EXPECT_EQ(testing_support::logTexts(s, "error").size(), 2u);
}

}  // namespace
