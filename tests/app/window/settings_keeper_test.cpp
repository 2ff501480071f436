// Smooth edges and graphics left unchosen take the renderer's word; a player's choice
// stands.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/window/settings_keeper.h"
#include "engine/log/log.h"
#include "engine/render/renderer.h"

namespace {

struct RendererStub final : engine::Renderer {
  bool cheap = false;
  bool highFast = true;
  bool smoothing = false;
  void drawFrame(const engine::FrameView&) override {}
  bool readFrame(engine::Image&) override { return false; }
  engine::RenderStats lastFrameStats() const override { return {}; }
  void setAntialiasing(bool on) override { smoothing = on; }
  bool antialiasingIsCheap() const override { return cheap; }
  bool highGraphicsIsFast() const override { return highFast; }
};

// A keeper over a settings file holding FILE (none yet when null), aimed at RENDERER;
// CHECK looks at it after it has applied what it holds.
template <typename Check>
void withKeeper(const char* file, RendererStub& renderer, Check check) {
  // A folder of its own: ctest runs this file's tests side by side.
  std::string pattern =
      (std::filesystem::temp_directory_path() / "relayhaul_keeper_XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path dir = pattern;
  const auto path = dir / "settings.json";
  if (file) std::ofstream(path) << file;
  engine::Log log;
  app::SettingsKeeper keeper(engine::SettingsFile::load(path, log), log);
  keeper.setTargets({.renderer = &renderer});
  check(keeper);
  std::filesystem::remove_all(dir);
}

TEST(SettingsKeeper, SmoothEdgesDefaultToWhatTheRendererDrawsCheaplyUnlessChosen) {
  struct Case {
    const char* file;  // null: no settings file yet
    bool cheap;
    bool smoothing;
  };
  const Case cases[] = {
      {nullptr, true, true},
      {nullptr, false, false},
      {R"({"windowWidth": 960})", true, true},
      {R"({"antialiasing": false})", true, false},
      {R"({"antialiasing": true})", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "(none)");
    RendererStub renderer;
    renderer.cheap = c.cheap;
    withKeeper(c.file, renderer, [&](app::SettingsKeeper& keeper) {
      EXPECT_EQ(renderer.smoothing, c.smoothing);
      EXPECT_EQ(keeper.values().antialiasing, c.smoothing);
    });
  }
}

TEST(SettingsKeeper, GraphicsDefaultToLowWhereHighIsSlowUnlessChosen) {
  struct Case {
    const char* file;  // null: no settings file yet
    bool highFast;
    const char* graphics;
  };
  const Case cases[] = {
      {nullptr, true, "high"},
      {nullptr, false, "low"},
      {R"({"antialiasing": false})", false, "low"},
      {R"({"graphics": "high"})", false, "high"},
      {R"({"graphics": "low"})", true, "low"},
      // A value the game does not know is no choice.
      {R"({"graphics": "ultra"})", false, "low"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "(none)");
    RendererStub renderer;
    renderer.highFast = c.highFast;
    withKeeper(c.file, renderer, [&](app::SettingsKeeper& keeper) {
      EXPECT_EQ(keeper.values().graphics, c.graphics);
    });
  }
}

}  // namespace
