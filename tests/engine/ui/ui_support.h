#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "engine/render/font.h"
#include "engine/ui/overlay_raster.h"
#include "engine/ui/screens.h"
#include "support/session_fixture.h"

namespace ui_test {

// Text as solid blocks: half as wide as high per character; counts its calls.
class BlockFont : public engine::FontRasterizer {
 public:
  int calls = 0;
  bool rasterize(std::string_view utf8, int pixelHeight, engine::Image& out) override {
    ++calls;
    int w = std::max(1, static_cast<int>(utf8.size()) * pixelHeight / 2);
    out.width = w;
    out.height = pixelHeight;
    out.rgba.assign(static_cast<size_t>(w) * pixelHeight * 4, 255);
    return true;
  }
};

// A session with the screens attached, as a window run has them.
struct Screen {
  std::unique_ptr<app::Session> session;
  BlockFont font;
  std::unique_ptr<engine::ui::Screens> screens;
  int width = 1280, height = 720;

  explicit Screen(std::string scene, std::initializer_list<std::string_view> before = {}) {
    session = std::make_unique<app::Session>(testing_support::sceneOptions(std::move(scene)));
    screens = std::make_unique<engine::ui::Screens>(session->engine(), &font);
    session->setDumpExtension([this](nlohmann::json& d) { screens->addScreenRects(d); });
    testing_support::run(*session, before);
  }
  // Runs frames, drawing after each as the window loop does.
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      session->command("frames 1");
      screens->draw(width, height);
    }
  }
  void wait(float seconds) { frames(static_cast<int>(std::ceil(seconds * 60 - 1e-3))); }
  void run(std::initializer_list<std::string_view> lines) { testing_support::run(*session, lines); }

  // The drawn element of the first active object so named.
  const engine::ui::ScreenLayer::Element* element(std::string_view selector) const {
    engine::GameObject* o = session->select(selector);
    for (const auto& e : screens->layer().elements())
      if (o && e.object.get() == o) return &e;
    return nullptr;
  }
  engine::Vec2 centreOf(std::string_view selector) const {
    const auto* e = element(selector);
    EXPECT_TRUE(e && e->drawn) << selector << " is not on screen";
    return e ? engine::Vec2{(e->x0 + e->x1) / 2, (e->y0 + e->y1) / 2} : engine::Vec2{};
  }
  void click(std::string_view selector) {
    engine::Vec2 c = centreOf(selector);
    std::string at = std::to_string(c.x) + " " + std::to_string(c.y);
    run({"mouse " + at + " down", "mouse " + at + " up"});
    frames(1);
  }
  engine::Image picture() const {
    // Over a sky-blue world, so what the layer covers shows.
    engine::Image img(width, height);
    for (size_t i = 0; i < img.rgba.size(); i += 4) {
      img.rgba[i] = 90, img.rgba[i + 1] = 130, img.rgba[i + 2] = 170, img.rgba[i + 3] = 255;
    }
    engine::ui::rasterizeOverlay(screens->drawList(), screens->textures(), img);
    return img;
  }
};

}  // namespace ui_test
