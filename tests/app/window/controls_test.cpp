// Pointer events in the points SDL reports, placed in the drawable's pixels the
// screens are laid out in (they differ on HiDPI screens).
#include <SDL.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/window/controls.h"
#include "engine/log/log.h"
#include "engine/settings/settings.h"

namespace {

struct Case {
  const char* what;
  app::Controls::Surface surface;
  const char* mouse;  // for a press at (300, 200) points
  const char* touch;  // for a finger at (0.25, 0.5) of the window
};

TEST(Controls, PointerEventsLandInDrawablePixels) {
  const Case cases[] = {
      {"same size", {1280, 720, 1280, 720}, "mouse 300 200 down", "touch 0 320 360 began"},
      {"twice as many pixels", {2560, 1440, 1280, 720}, "mouse 600 400 down",
       "touch 0 640 720 began"},
      {"window size unknown", {1280, 720, 0, 0}, "mouse 300 200 down", "touch 0 320 360 began"},
  };
  engine::Settings settings;
  engine::Log log;
  for (const Case& c : cases) {
    std::vector<std::string> sent;
    app::Controls controls(settings, log, [&](const std::string& s) { sent.push_back(s); });
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 300, e.button.y = 200;
    controls.handle(e, c.surface);
    e = {};
    e.type = SDL_FINGERDOWN;
    e.tfinger.fingerId = 5;
    e.tfinger.x = 0.25f, e.tfinger.y = 0.5f;
    controls.handle(e, c.surface);
    EXPECT_EQ(sent, (std::vector<std::string>{c.mouse, c.touch})) << c.what;
  }
}

}  // namespace
