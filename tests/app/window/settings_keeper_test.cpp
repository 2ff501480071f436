// Smooth edges left unchosen take the renderer's word; a player's choice stands.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/window/settings_keeper.h"
#include "engine/log/log.h"
#include "engine/render/renderer.h"

namespace {

struct RendererStub final : engine::Renderer {
  bool cheap = false;
  bool smoothing = false;
  void drawFrame(const engine::FrameView&) override {}
  bool readFrame(engine::Image&) override { return false; }
  engine::RenderStats lastFrameStats() const override { return {}; }
  void setAntialiasing(bool on) override { smoothing = on; }
  bool antialiasingIsCheap() const override { return cheap; }
};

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
  const auto dir = std::filesystem::temp_directory_path() / "relayhaul_keeper_test";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "(none)");
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto path = dir / "settings.json";
    if (c.file) std::ofstream(path) << c.file;
    engine::Log log;
    app::SettingsKeeper keeper(engine::SettingsFile::load(path, log), log);
    RendererStub renderer;
    renderer.cheap = c.cheap;
    keeper.setTargets({.renderer = &renderer});
    EXPECT_EQ(renderer.smoothing, c.smoothing);
    EXPECT_EQ(keeper.values().antialiasing, c.smoothing);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
