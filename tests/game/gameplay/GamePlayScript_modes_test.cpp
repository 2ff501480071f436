#include <gtest/gtest.h>

#include "engine/packages/ui.h"
#include "gameplay_support.h"

using gameplay_test::alpha;
using gameplay_test::clicks;
using gameplay_test::controller;
using gameplay_test::kinematic;
using gameplay_test::localX;
using gameplay_test::startLevel;
using testing_support::component;
using testing_support::object;

namespace {

struct ModeCase {
  const char* button;  // on the pause menu
  bool tilt, touch, steering;
  bool steerByTilt, wheel;
  std::vector<const char*> opaque;  // controls shown when the menu has closed
};

const ModeCase kModes[] = {
    {"Tilt", true, false, false, true, false, {"Gas", "Brake"}},
    {"Touch", false, true, false, false, false, {"Gas", "Brake", "Right", "Left"}},
    {"SteeringMode", false, false, true, false, true, {"Gas", "Brake", "Steering Wheel"}},
};
const char* kControls[] = {"Gas", "Brake", "Steering Wheel", "Right", "Left"};

std::string opaqueControls(const app::Session& s) {
  std::string out;
  for (const char* c : kControls)
    if (alpha(s, c) == 1.0f)
      out += std::string(out.empty() ? "" : ",") + c;
    else
      EXPECT_EQ(alpha(s, c), 0.0f) << c;
  return out;
}
std::string join(const std::vector<const char*>& names) {
  std::string out;
  for (const char* c : kControls)
    for (const char* n : names)
      if (std::string(c) == n) out += std::string(out.empty() ? "" : ",") + c;
  return out;
}

TEST(GamePlayScriptModes, EachModeSetsFlagsAndBothVehiclesAndClosesTheMenu) {
  for (const ModeCase& m : kModes) {
    for (int level : {1, 8}) {
      SCOPED_TRACE(std::string(m.button) + " level " + std::to_string(level));
      auto s = startLevel(level);
      testing_support::run(
          *s, {"wait 1", "press Pause", "wait 1.5", std::string("press Pause_menu/") + m.button});
      EXPECT_EQ(clicks(*s), 2);
      EXPECT_EQ(s->dump()["audioPaused"], false);  // at once, before the slide
      GameManager& gm = GameManager::Instance();
      EXPECT_EQ(gm.tilt, m.tilt);
      EXPECT_EQ(gm.touch, m.touch);
      EXPECT_EQ(gm.steering, m.steering);
      for (const char* v : {"Player_Truck", "Player_Car"}) {
        nlohmann::json vc = component(*s, v, "VehicleController");
        EXPECT_EQ(vc["steerByTilt"], m.steerByTilt) << v;
        EXPECT_EQ(vc["steeringWheelControl"], m.wheel) << v;
        EXPECT_FALSE(kinematic(*s, v)) << v;  // both released, driven or not
      }
      EXPECT_EQ(controller(*s)["onetime"], true);  // the countdown waits for the slide
      s->command("frames 42");
      EXPECT_EQ(localX(*s, "HUD/Pause_menu"), -25.0f);
      EXPECT_EQ(controller(*s)["onetime"], false);
      EXPECT_TRUE(object(*s, "Map")["active"].get<bool>());
      // From the wheel mode of the start, whose wheel the pause hid.
      EXPECT_EQ(opaqueControls(*s), join(m.opaque));
    }
  }
}

TEST(GamePlayScriptModes, ControlsOfAModeLeftStayTransparent) {
  struct Sequence {
    std::vector<const char*> buttons;  // each chosen from a freshly opened pause menu
    const char* opaque;
  };
  const Sequence kSequences[] = {
      // The scene starts in the wheel mode.
      {{"Touch"}, "Gas,Brake,Right,Left"},
      {{"Touch", "Tilt"}, "Gas,Brake"},
      {{"Tilt", "SteeringMode"}, "Gas,Brake,Steering Wheel"},
      {{"SteeringMode"}, "Gas,Brake,Steering Wheel"},  // the mode in force again
  };
  for (const Sequence& q : kSequences) {
    auto s = startLevel(2);
    std::string trace;
    for (const char* b : q.buttons) {
      trace += std::string(" ") + b;
      testing_support::run(*s, {"wait 1", "press Pause", "wait 1.5",
                                std::string("press Pause_menu/") + b, "wait 1"});
    }
    SCOPED_TRACE(trace);
    EXPECT_EQ(opaqueControls(*s), q.opaque);
  }
  // Paused again in touch mode: every control is transparent.
  auto s = startLevel(2);
  testing_support::run(
      *s, {"wait 1", "press Pause", "wait 1.5", "press Pause_menu/Touch", "wait 1", "press Pause"});
  EXPECT_EQ(opaqueControls(*s), "");
}

TEST(GamePlayScriptModes, WheelAndTouchBothSetHideAndShowOnlyTheWheel) {
  auto s = startLevel(1);
  GameManager::Instance().touch = true;  // left over beside the wheel set at start
  for (const char* b : {"Right", "Left"})
    s->engine().find(b).get<engine::UIImage>().color = {1, 1, 1, 1};
  testing_support::run(*s, {"wait 1", "press Pause", "wait 1.5"});
  EXPECT_EQ(alpha(*s, "Steering Wheel"), 0.0f);
  EXPECT_EQ(alpha(*s, "Right"), 1.0f);  // never touched while the wheel is set
  EXPECT_EQ(alpha(*s, "Left"), 1.0f);
  for (const char* b : {"Right", "Left"})
    s->engine().find(b).get<engine::UIImage>().color = {1, 1, 1, 0};
  testing_support::run(*s, {"press Pause_menu/Resume", "wait 1"});
  EXPECT_EQ(opaqueControls(*s), "Gas,Brake,Steering Wheel");
}

}  // namespace
