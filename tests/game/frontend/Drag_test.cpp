#include "game/frontend/Drag.h"

#include <gtest/gtest.h>

#include "support/session_fixture.h"

namespace {

using testing_support::run;

// Level selection's camera: orthographic, 5 units half-height over 720 pixels, at
// (0, 1, -10), so 72 pixels are one unit and the screen centre is (0, 1).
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

  run(s, {"mouse 712 216 move", "call Toy Drag.OnMouseDrag"});
  const engine::Vec3 p = toy.transform().position();
  EXPECT_NEAR(p.x, 3, 1e-4);  // one unit right, two down, like the pointer
  EXPECT_NEAR(p.y, 1, 1e-4);
  EXPECT_EQ(p.z, 0);

  run(s, {"mouse 712 216 up", "call Toy Drag.OnMouseUp"});
  EXPECT_TRUE(s.engine().input().cursorVisible());
  EXPECT_EQ(seen, (std::vector<std::string>{"down", "move", "up"}));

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
