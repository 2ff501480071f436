#include "app/window/settings_keeper.h"

namespace app {

engine::Settings& SettingsKeeper::decide() {
  decided_ = true;
  return file_.values();
}

void SettingsKeeper::resized(int width, int height) {
  engine::Settings& s = file_.values();
  if (s.windowWidth == width && s.windowHeight == height) return;
  s.windowWidth = width, s.windowHeight = height;
  resizing_ = true;
  sinceResize_ = 0;
}

void SettingsKeeper::tick(float realSeconds) {
  if (resizing_) sinceResize_ += realSeconds;
  if (decided_ || (resizing_ && sinceResize_ >= kResizeQuiet)) flush();
}

void SettingsKeeper::flush() {
  if (!decided_ && !resizing_) return;
  decided_ = resizing_ = false;
  file_.save(log_);
  ++saves_;
}

}  // namespace app
