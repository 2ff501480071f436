/*
 * Holds the one copy of the settings in file_ and passes changes on to whichever targets are set.
 * Changes come from the settings screen, the fullscreen toggle and window resizes; they update the
 * copy and mark it unsaved, and tick() or flush() writes it. The targets are raw pointers, so
 * setTargets() must be called again before one of them is used after being replaced or destroyed.
 */
#include "app/window/settings_keeper.h"

#include <cmath>

#include "app/controls/controls.h"
#include "app/window/frame_limiter.h"
#include "engine/audio/mixer.h"
#include "engine/core/engine.h"
#include "engine/render/frame_view.h"
#include "engine/render/renderer.h"
#include "engine/platform/sdl/sdl_window.h"
#include "engine/ui/settings_screen.h"

namespace app {
namespace {

engine::ui::SettingsValues screenValues(const engine::Settings& s) {
  engine::ui::SettingsValues v;
  v.width = s.windowWidth, v.height = s.windowHeight;
  v.fullscreen = s.fullscreen;
  v.frameRateCap = s.frameRateCap;
  // Rounds to the nearest whole percent: 0.756 shows as 76, where a plain cast would give 75.
  auto percent = [](float f) { return static_cast<int>(std::lround(f * 100)); };
  v.master = percent(s.masterVolume);
  v.music = percent(s.musicVolume);
  v.effects = percent(s.effectsVolume);
  v.keys = s.keys;
  v.antialiasing = s.antialiasing;
  // Anything but "low" counts as high, the same rule as in applyGraphics(), so the screen and the
  // engine agree on an unknown text.
  v.highGraphics = s.graphics != "low";
  return v;
}

}  // namespace

void applyGraphics(const engine::Settings& s, engine::Renderer* renderer, engine::Engine* engine) {
  if (renderer) renderer->setAntialiasing(s.antialiasing);
  if (engine)
    engine->setGraphicsDetail(s.graphics == "low" ? engine::GraphicsDetail::Low
                                                  : engine::GraphicsDetail::High);
}

namespace {

}  // namespace

void SettingsKeeper::setTargets(const Targets& targets) {
  targets_ = targets;
  engine::Settings& chosen = file_.values();
  // Until the player has chosen, the renderer decides these two defaults. They are settled before
  // anything is applied below, and do not mark the settings as unsaved.
  if (!chosen.antialiasingChosen && targets_.renderer)
    chosen.antialiasing = targets_.renderer->antialiasingIsCheap();
  if (!chosen.graphicsChosen && targets_.renderer)
    chosen.graphics = targets_.renderer->highGraphicsIsFast() ? "high" : "low";
  const engine::Settings& s = values();
  if (targets_.mixer) targets_.mixer->setVolumes(s.masterVolume, s.musicVolume, s.effectsVolume);
  if (targets_.limiter) targets_.limiter->setRate(s.frameRateCap);
  applyGraphics(s, targets_.renderer, targets_.engine);
  if (targets_.screen) {
    targets_.screen->setValues(screenValues(s));
    // Set after the values, so filling a new screen cannot come back through apply(). The handler
    // keeps `this`, so the keeper must outlive the screen's last change.
    targets_.screen->onChange([this](const engine::ui::SettingsValues& v) { apply(v); });
  }
}

void SettingsKeeper::show() {
  if (!targets_.screen) return;
  // One state: what the screen shows is what the settings (and the window) hold.
  engine::ui::SettingsValues v = screenValues(values());
  if (!(v == targets_.screen->values())) targets_.screen->setValues(std::move(v));
}

void SettingsKeeper::toggleFullscreen() {
  engine::Settings& s = file_.values();
  // The window's real state decides when there is one, so the toggle still flips what the player
  // sees if the stored flag differs.
  s.fullscreen = targets_.window ? !targets_.window->fullscreen() : !s.fullscreen;
  if (targets_.window) targets_.window->setFullscreen(s.fullscreen);
  decided_ = true;
  show();
}

void SettingsKeeper::resized(int width, int height) {
  // A fullscreen window's size is the display's, not the player's choice.
  if (targets_.window && targets_.window->fullscreen()) return;
  engine::Settings& s = file_.values();
  // A repeated size neither marks a save nor restarts the quiet time.
  if (s.windowWidth == width && s.windowHeight == height) return;
  s.windowWidth = width, s.windowHeight = height;
  resizing_ = true;
  // Each new size restarts the wait: sizes at 0, 0.3 and 0.6 s lead to one write at about 1.1 s.
  sinceResize_ = 0;
  show();
}

void SettingsKeeper::apply(const engine::ui::SettingsValues& v) {
  engine::Settings& s = file_.values();
  decided_ = true;
  // All values arrive together, so a stored 0.756 becomes 0.76 even when another setting was
  // changed.
  s.masterVolume = static_cast<float>(v.master) / 100.0f;
  s.musicVolume = static_cast<float>(v.music) / 100.0f;
  s.effectsVolume = static_cast<float>(v.effects) / 100.0f;
  if (targets_.mixer) targets_.mixer->setVolumes(s.masterVolume, s.musicVolume, s.effectsVolume);
  if (targets_.window && v.fullscreen != targets_.window->fullscreen())
    targets_.window->setFullscreen(v.fullscreen);
  s.fullscreen = v.fullscreen;
  if (v.frameRateCap != s.frameRateCap) {
    s.frameRateCap = v.frameRateCap;
    if (targets_.limiter) targets_.limiter->setRate(s.frameRateCap);
  }
  if (v.width != s.windowWidth || v.height != s.windowHeight) {
    s.windowWidth = v.width, s.windowHeight = v.height;
    // In fullscreen the size is only stored.
    if (targets_.window && !v.fullscreen) targets_.window->setSize(v.width, v.height);
  }
  const std::string graphics = v.highGraphics ? "high" : "low";
  if (v.antialiasing != s.antialiasing || graphics != s.graphics) {
    s.antialiasing = v.antialiasing;
    s.graphics = graphics;
    applyGraphics(s, targets_.renderer, targets_.engine);
  }
  if (v.keys != s.keys) {
    s.keys = v.keys;
    if (targets_.controls) targets_.controls->bind(s);
  }
}

void SettingsKeeper::tick(float realSeconds) {
  if (resizing_) sinceResize_ += realSeconds;
  // A decision does not wait for the quiet, and its write takes a pending size along.
  if (decided_ || (resizing_ && sinceResize_ >= kResizeQuiet)) flush();
}

void SettingsKeeper::flush() {
  if (!decided_ && !resizing_) return;
  decided_ = resizing_ = false;
  file_.save(log_);
  ++saves_;
}

}  // namespace app
