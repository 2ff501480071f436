/*
 * Draws a headless session's screens and world into a hidden GL window so that screenshots can be
 * taken. The screens are made in one of two ways: by the constructor when it is given a size, and
 * then laid out after every frame, or by the first screenshot() that gets a renderer. The window
 * and renderer are tried for once, at the first screenshot, and the outcome serves all later ones.
 */
#include "app/window/offscreen_host.h"

#include "app/window/screen_places.h"
#include "app/window/settings_keeper.h"

#include "engine/platform/sdl/sdl_font.h"
#include "engine/platform/sdl/sdl_window.h"
#include "engine/render/draw_list_2d.h"
#include "engine/render/gl/gl_renderer.h"
#include "engine/render/image.h"
#include "engine/render/renderer.h"
#include "engine/ui/screens.h"
#include "engine/ui/settings_screen.h"

namespace app {

OffscreenHost::OffscreenHost(Session& session, int screensWidth, int screensHeight)
    : session_(session) {
  // Without a full size the default 1280 by 720 stays, and screens_ is null until a screenshot
  // makes it.
  if (screensWidth <= 0 || screensHeight <= 0) return;
  width_ = screensWidth, height_ = screensHeight;
  everyFrame_ = true;
  makeScreens();
}

// The screens go before the renderer and the context they draw with.
OffscreenHost::~OffscreenHost() {
  // The extension holds this host and its screens by pointer, so the session must let go of it
  // before they are destroyed.
  session_.setDumpExtension(nullptr);
  screens_.reset();
  renderer_.reset();
}

void OffscreenHost::makeScreens() {
  font_ = engine::createSdlFont(session_.engine().log());
  screens_ = std::make_unique<engine::ui::Screens>(session_.engine(), font_.get());
  engine::ui::Screens* screens = screens_.get();
  session_.setDumpExtension([this, screens](nlohmann::json& d) {
    addScreenPlaces(session_.engine(), *screens, width_, height_, d);
  });
  followSettings();
  // Laid out once now, as a window's first frame would find them.
  screens_->draw(width_, height_);
}

void OffscreenHost::followSettings() {
  // May run before there is a renderer; graphics_ keeps the values, and screenshot() applies them
  // once the renderer is made.
  screens_->settings().onChange([this](const engine::ui::SettingsValues& v) {
    graphics_.antialiasing = v.antialiasing;
    graphics_.graphics = v.highGraphics ? "high" : "low";
    applyGraphics(graphics_, renderer_.get(), &session_.engine());
  });
}

void OffscreenHost::afterFrame(Session&) {
  if (everyFrame_) screens_->draw(width_, height_);
}

bool OffscreenHost::focus(int dx, int dy, std::string& error) {
  if (!screens_) {
    error = "this headless run lays out no screens (give --screens WxH)";
    return false;
  }
  screens_->focus(dx, dy);
  return true;
}

bool OffscreenHost::screenshot(const std::filesystem::path& file, std::string& error) {
  // A failed attempt is not repeated: why_ keeps the reason, and each later call reports it again.
  if (!tried_) {
    tried_ = true;
    engine::SdlWindow::Spec spec{"Relay Haul", width_, height_, false, true};
    target_ = engine::SdlWindow::open(spec, why_);
    if (target_) {
      renderer_ = engine::createGlRenderer(session_.engine().log());
      if (!renderer_) why_ = "this build has no renderer to draw offscreen with";
    }
    // Made only now, so a headless run without screenshots stays as it was.
    if (renderer_ && !screens_) {
      font_ = engine::createSdlFont(session_.engine().log());
      screens_ = std::make_unique<engine::ui::Screens>(session_.engine(), font_.get());
      followSettings();
    }
    applyGraphics(graphics_, renderer_.get(), &session_.engine());
  }
  if (!renderer_) {
    error = "headless runs draw nothing (" + why_ + ")";
    return false;
  }
  const int w = target_->drawableWidth(), h = target_->drawableHeight();
  // The draw lists must be laid out for the target's real size before drawFrame() takes them.
  screens_->draw(w, h);
  engine::Engine& e = session_.engine();
  renderer_->drawFrame(e.frameView(w, h, e.physics().stepFraction(), &screens_->drawList(),
                                   &screens_->textures()));
  engine::Image image;
  if (!renderer_->readFrame(image)) {
    error = "the offscreen frame could not be read back";
    return false;
  }
  return engine::writePng(image, file, &error);
}

}  // namespace app
