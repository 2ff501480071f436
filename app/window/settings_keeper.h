#pragma once

#include "engine/settings/settings.h"

namespace engine {
class Log;
}

namespace app {

// The one owner of the player's settings in a window run: every change goes through
// it, and it writes the file once a change has settled. A decision (a key, a press on
// the settings screen) settles at the end of the frame it was made in, however many
// came together; a window being dragged to a new size settles once no resize has come
// for kResizeQuiet seconds, so a drag is one write, not one per event. Whatever is
// still unsaved is written when the window loses the player or closes (flush()).
class SettingsKeeper {
 public:
  static constexpr float kResizeQuiet = 0.5f;  // seconds of real time

  SettingsKeeper(engine::SettingsFile file, engine::Log& log) : file_(std::move(file)), log_(log) {}
  ~SettingsKeeper() { flush(); }
  SettingsKeeper(const SettingsKeeper&) = delete;
  SettingsKeeper& operator=(const SettingsKeeper&) = delete;

  const engine::Settings& values() const { return file_.values(); }
  // The values to change now; saved at the end of this frame.
  engine::Settings& decide();
  // The windowed size changed (points); saved once resizing has stopped.
  void resized(int width, int height);
  // After each frame, with the real time it took: writes what has settled.
  void tick(float realSeconds);
  // Writes anything unsaved now.
  void flush();
  // File writes so far (tests, and to see that a drag wrote once).
  int saves() const { return saves_; }

 private:
  engine::SettingsFile file_;
  engine::Log& log_;
  bool decided_ = false;    // a decision waits for the end of the frame
  bool resizing_ = false;   // a size waits for the quiet to come
  float sinceResize_ = 0;   // s since the last resize event
  int saves_ = 0;
};

}  // namespace app
