// The real executable in front of a player: a window where there is a display, one
// line and a headless run where there is none, and what it installs.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/render/image.h"
#include "support/process_run.h"
#include "window_fixture.h"

namespace {

using testing_support::ProcessRun;

// Runs a command line (environment first) with a script file on standard input.
ProcessRun shell(const std::string& line, const std::filesystem::path& dir,
                 const std::string& script) {
  return testing_support::runCommand(line, dir, script);
}

nlohmann::json lastState(const std::string& out) {
  nlohmann::json last;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) {
    auto j = nlohmann::json::parse(l, nullptr, false);
    if (!j.is_discarded() && j.value("kind", "") == "state") last = j;
  }
  return last;
}

std::string game(const window_test::TempDir& d) {
  return std::string(RELAYHAUL_BINARY) + " --jsonl --data-dir " + (d.path / "data").string() +
         " --script -";
}

// Three frames and a screenshot in a window on a virtual X screen of `screen` pixels
// ("1600x900"), the display found as on a desktop.
ProcessRun onXScreen(const window_test::TempDir& d, const std::string& screen,
                     const std::filesystem::path& png) {
  return shell("env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME=" +
                   d.path.string() + " xvfb-run -a -s '-screen 0 " + screen + "x24' " + game(d),
               d.path, "frames 3\nscreenshot " + png.string() + "\n");
}

}  // namespace

TEST(WindowExecutable, WithNoDisplayItSaysSoInOneLineAndPlaysHeadless) {
  // No display at all, and a display that is not there.
  for (const char* env : {"env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER",
                          "env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:4711"}) {
    SCOPED_TRACE(env);
    window_test::TempDir d;
    auto r = shell(std::string(env) + " XDG_CONFIG_HOME=" + d.path.string() + " " + game(d), d.path,
                   "frames 3\ndump BgMusic\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("no display"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("headless"), std::string::npos) << r.err;
    EXPECT_EQ(lastState(r.out)["frame"], 3);
    EXPECT_FALSE(std::filesystem::exists(d.path / "relayhaul")) << "no settings written";
  }
}

TEST(WindowExecutable, AScriptRunsInTheWindowWithDtDrivingTimeAndTakesAScreenshot) {
  window_test::TempDir d;
  const auto png = d.path / "shot.png";
  auto r =
      shell("SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME=" + d.path.string() +
                " " + game(d) + " --dt 0.05",
            d.path, "frames 4\nscreenshot " + png.string() + "\ndump BgMusic\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  nlohmann::json state = lastState(r.out);
  EXPECT_EQ(state["frame"], 4);
  EXPECT_NEAR(state["realtime"].get<double>(), 0.2, 1e-6) << "four frames of --dt";
  engine::Image image;
  ASSERT_TRUE(engine::readPng(png, image));
  EXPECT_EQ(image.width, 1280);
  EXPECT_EQ(image.height, 720);
}

TEST(WindowExecutable, OnAnXServerTheWindowOpensThereAndDrawsAtItsSize) {
  if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0) GTEST_SKIP() << "no xvfb-run";
  window_test::TempDir d;
  const auto png = d.path / "x.png";
  auto r = onXScreen(d, "1600x900", png);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err.find("no display"), std::string::npos) << r.err;
  engine::Image image;
  ASSERT_TRUE(engine::readPng(png, image));
  EXPECT_EQ(image.width, 1280);
  EXPECT_EQ(image.height, 720);
}

// The default 1280x720 window on a 1024x768 screen: shrunk to fit it, so the pause
// button and the pedals at its edges stay on the screen.
TEST(WindowExecutable, OnASmallScreenTheDefaultWindowFitsIt) {
  if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0) GTEST_SKIP() << "no xvfb-run";
  window_test::TempDir d;
  const auto png = d.path / "small.png";
  auto r = onXScreen(d, "1024x768", png);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  engine::Image image;
  ASSERT_TRUE(engine::readPng(png, image));
  EXPECT_LE(image.width, 1024);
  EXPECT_LE(image.height, 768);
  EXPECT_NEAR(static_cast<double>(image.width) / image.height, 16.0 / 9.0, 0.01);
}

TEST(WindowExecutable, WithNoSoundDeviceItSaysSoAtMostOnceAndCarriesOn) {
  window_test::TempDir d;
  auto r = shell("env -u SDL_AUDIODRIVER SDL_VIDEODRIVER=offscreen XDG_CONFIG_HOME=" + d.path.string() +
                     " " + game(d),
                 d.path, "frames 30\ndump BgMusic\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(lastState(r.out)["frame"], 30);
  EXPECT_EQ(r.err.find("ALSA lib"), std::string::npos) << r.err;
  size_t first = r.err.find("sound:");
  if (first != std::string::npos) {
    EXPECT_EQ(r.err.find("sound:", first + 1), std::string::npos) << r.err;
  }
}

TEST(WindowExecutable, AHeadlessScreenshotDrawsOffscreenOrIsAClearErrorWithExitCodeTwo) {
  // SDL's offscreen driver gives a GL context without a display: the frame is drawn.
  {
    window_test::TempDir d;
    auto r = shell(game(d) + " --headless --scene 2_GamePlay", d.path,
                   "frames 2\nscreenshot " + (d.path / "x.png").string() + "\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    engine::Image shot;
    ASSERT_TRUE(engine::readPng(d.path / "x.png", shot));
    EXPECT_EQ(shot.width, 1280);
    EXPECT_EQ(shot.height, 720);
  }
  // A video driver with no GL at all: nothing can be drawn, and the script says so.
  {
    window_test::TempDir d;
    auto r = shell("SDL_VIDEODRIVER=dummy " + game(d) + " --headless", d.path,
                   "frames 1\nscreenshot " + (d.path / "x.png").string() + "\n");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("script line 2: screenshot:"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(d.path / "x.png"));
  }
}

TEST(WindowExecutable, TheInstalledGameFindsItsScenesUnderThePrefix) {
  window_test::TempDir d;
  const auto prefix = d.path / "prefix";
  auto install = shell("cmake --install " + std::string(RELAYHAUL_BUILD_DIR) + " --prefix " +
                           prefix.string() + " > /dev/null",
                       d.path, "");
  ASSERT_EQ(install.exitCode, 0) << install.err;
  for (const char* f :
       {"bin/relayhaul", "share/relayhaul/scenes/0_MainMenu.json",
        "share/relayhaul/web/privacy-policy.html", "share/applications/relayhaul.desktop",
        "share/icons/hicolor/256x256/apps/relayhaul.png"})
    EXPECT_TRUE(std::filesystem::exists(prefix / f)) << f;
  // A scene that is not there names the folder the game looked in.
  auto r =
      shell((prefix / "bin/relayhaul").string() + " --headless --scene NoSuchScene", d.path, "");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find((prefix / "share/relayhaul/scenes").string()), std::string::npos) << r.err;
  engine::Image icon;
  ASSERT_TRUE(engine::readPng(prefix / "share/icons/hicolor/256x256/apps/relayhaul.png", icon));
  EXPECT_EQ(icon.width, 256);
}
