#pragma once

#include <memory>

#include "app/session/session.h"

namespace engine {
class Log;
class Renderer;
class SdlWindow;
}  // namespace engine

namespace app {

// Lets a headless run take screenshots: at the first `screenshot` it makes a GL
// context on SDL's offscreen driver (no display, no window shown) and draws the
// current frame there. Frames themselves stay exactly as headless as before.
class OffscreenHost : public FrameHost {
 public:
  explicit OffscreenHost(Session& session);
  ~OffscreenHost() override;

  void beforeFrame(Session&) override {}
  void afterFrame(Session&) override {}
  bool screenshot(const std::filesystem::path& file, std::string& error) override;

 private:
  Session& session_;
  std::unique_ptr<engine::SdlWindow> target_;
  std::unique_ptr<engine::Renderer> renderer_;
  bool tried_ = false;
  std::string why_;  // why there is no offscreen context
};

}  // namespace app
