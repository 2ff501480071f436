#pragma once

#include <memory>

#include "app/session/session.h"
#include "engine/settings/settings.h"

namespace engine {
class FontRasterizer;
class Renderer;
class SdlWindow;
namespace ui {
class Screens;
}
}  // namespace engine

namespace app {

// Lets a headless run take screenshots: at the first `screenshot` it makes a GL
// context on SDL's offscreen driver (no display, no window shown) and draws the
// current frame there, the game's screens over the world. Frames before the first
// screenshot stay exactly as headless as before (the screens are made with the
// context, and from then on answer `mouse` and `touch` at the places last drawn).
class OffscreenHost : public FrameHost {
 public:
  // With a size, the screens are made at once and laid out after every frame for a
  // window of that size (and screenshots take it): a recording made in a window
  // replays its clicks and taps. Dumps then carry the `screen` rectangles too.
  explicit OffscreenHost(Session& session, int screensWidth = 0, int screensHeight = 0);
  ~OffscreenHost() override;

  void beforeFrame(Session&) override {}
  void afterFrame(Session&) override;
  bool screenshot(const std::filesystem::path& file, std::string& error) override;
  bool focus(int dx, int dy, std::string& error) override;

 private:
  Session& session_;
  std::unique_ptr<engine::SdlWindow> target_;
  std::unique_ptr<engine::Renderer> renderer_;
  std::unique_ptr<engine::FontRasterizer> font_;
  std::unique_ptr<engine::ui::Screens> screens_;
  bool tried_ = false;
  int width_ = 1280, height_ = 720;
  bool everyFrame_ = false;  // laid out after every frame (--screens)
  void makeScreens();
  // The settings screen's smooth edges and graphics act on the pictures taken (the
  // settings file is the window's: nothing is saved).
  void followSettings();
  engine::Settings graphics_;
  std::string why_;  // why there is no offscreen context
};

}  // namespace app
