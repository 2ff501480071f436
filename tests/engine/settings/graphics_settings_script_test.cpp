// The graphics settings as a script reaches them headless: the settings screen's
// toggles found in a dump and pressed with the mouse, as a player presses them, and
// what they change in the frames drawn.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "app/session/session.h"
#include "app/window/offscreen_host.h"
#include "engine/core/engine.h"
#include "engine/render/frame_view.h"
#include "support/session_fixture.h"

namespace {

TEST(GraphicsSettingsScript, SmoothEdgesAndGraphicsToggleFromTheSettingsScreen) {
  app::Session s(testing_support::sceneOptions("0_MainMenu"));
  app::OffscreenHost host(s, 960, 540);
  s.setHost(&host);
  testing_support::run(s, {"ads fill off", "wait 1.5", "press AcceptButton", "wait 0.5",
                           "press SettingsButton", "wait 0.5"});
  auto settings = [&] { return s.dump()["settingsScreen"]; };
  nlohmann::json shown = settings();
  ASSERT_TRUE(shown.is_object()) << "the settings screen is open and in the dump";
  EXPECT_EQ(shown["antialiasing"], false);
  EXPECT_EQ(shown["graphics"], "high");
  auto click = [&](const char* control) {
    const nlohmann::json r = settings()["controls"][control];
    const std::string at = std::to_string((r[0].get<float>() + r[2].get<float>()) / 2) + " " +
                           std::to_string((r[1].get<float>() + r[3].get<float>()) / 2);
    testing_support::run(s, {"mouse " + at + " down", "mouse " + at + " up", "frames 2"});
  };
  click("antialiasing");
  EXPECT_EQ(settings()["antialiasing"], true);
  EXPECT_EQ(s.engine().frameView(960, 540, 1).detail, engine::GraphicsDetail::High);
  click("graphics");
  EXPECT_EQ(settings()["graphics"], "low");
  EXPECT_EQ(s.engine().frameView(960, 540, 1).detail, engine::GraphicsDetail::Low)
      << "\"low\" reaches the frames drawn";
  click("graphics");
  EXPECT_EQ(s.engine().frameView(960, 540, 1).detail, engine::GraphicsDetail::High);
  s.setHost(nullptr);
}

}  // namespace
