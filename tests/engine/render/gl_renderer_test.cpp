// The GL renderer on the real scenes, in an offscreen context: what a player sees.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/session/session.h"
#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/packages/effects.h"
#include "engine/render/camera_view.h"
#include "engine/render/gl/gl_renderer.h"
#include "engine/render/image.h"
#include "gl_context.h"
#include "support/session_fixture.h"

namespace {

constexpr int kWidth = 640, kHeight = 360;

struct Rgb {
  int r, g, b;
};

[[maybe_unused]] Rgb pixel(const engine::Image& img, int x, int y) {
  const uint8_t* p = img.at(x, y);
  return {p[0], p[1], p[2]};
}

// A renderer on its own offscreen context; any GL error it logs fails the test.
class GlRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gl_.ok()) GTEST_SKIP() << "no offscreen GL here: " << gl_.error();
    log_.addSink([this](engine::LogLevel level, std::string_view text) {
      if (level == engine::LogLevel::Error) errors_.emplace_back(text);
    });
    renderer_ = engine::createGlRenderer(log_);
    ASSERT_NE(renderer_, nullptr) << (errors_.empty() ? "" : errors_.front());
  }
  void TearDown() override {
    for (const std::string& e : errors_)
      if (e.find("GL error") != std::string::npos || e.find("renderer:") != std::string::npos)
        ADD_FAILURE() << e;
    renderer_.reset();
  }

  engine::Image render(app::Session& s, float alpha = 1) {
    renderer_->drawFrame(s.engine(), kWidth, kHeight, alpha, overlay_, textures_);
    engine::Image img;
    EXPECT_TRUE(renderer_->readFrame(img));
    gl_.swap();
    return img;
  }
  void save(const engine::Image& img, const std::string& name) {
    const char* dir = std::getenv("RELAYHAUL_RENDER_OUT");
    if (!dir) return;
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(engine::writePng(img, std::filesystem::path(dir) / name));
  }

  OffscreenGl gl_{kWidth, kHeight};
  engine::Log log_;
  std::vector<std::string> errors_;
  std::unique_ptr<engine::Renderer> renderer_;
  engine::DrawList2D overlay_;
  engine::TextureSet textures_;
};

std::unique_ptr<app::Session> level(int n) {
  auto s = std::make_unique<app::Session>(testing_support::sceneOptions("2_GamePlay"));
  testing_support::run(*s, {"prefs set levelConditions int " + std::to_string(n),
                            "prefs set Level int 8", "frames 1"});
  return s;
}

TEST_F(GlRenderTest, Explore) {
  auto s = level(1);
  testing_support::run(*s, {"wait 1"});
  save(render(*s), "gameplay.png");
  testing_support::run(*s, {"drive 1 0.3 0", "wait 3"});
  save(render(*s), "gameplay_drive.png");
  app::Session menu(testing_support::sceneOptions("0_MainMenu"));
  testing_support::run(menu, {"wait 1"});
  save(render(menu), "menu.png");
}

}  // namespace
