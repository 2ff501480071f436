#include "app/window/offscreen_host.h"

#include "engine/platform/sdl/sdl_window.h"
#include "engine/render/draw_list_2d.h"
#include "engine/render/gl/gl_renderer.h"
#include "engine/render/image.h"

namespace app {

OffscreenHost::OffscreenHost(Session& session) : session_(session) {}
OffscreenHost::~OffscreenHost() = default;

bool OffscreenHost::screenshot(const std::filesystem::path& file, std::string& error) {
  if (!tried_) {
    tried_ = true;
    engine::SdlWindow::Spec spec{"Relay Haul", 1280, 720, false, true};
    target_ = engine::SdlWindow::open(spec, why_);
    if (target_) {
      renderer_ = engine::createGlRenderer(session_.engine().log());
      if (!renderer_) why_ = "this build has no renderer to draw offscreen with";
    }
  }
  if (!renderer_) {
    error = "headless runs draw nothing (" + why_ + ")";
    return false;
  }
  const engine::DrawList2D overlay;
  const engine::TextureSet textures;
  renderer_->drawFrame(session_.engine(), target_->drawableWidth(), target_->drawableHeight(), 1.0f,
                       overlay, textures);
  engine::Image image;
  if (!renderer_->readFrame(image)) {
    error = "the offscreen frame could not be read back";
    return false;
  }
  return engine::writePng(image, file, &error);
}

}  // namespace app
