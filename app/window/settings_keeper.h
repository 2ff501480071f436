#pragma once

#include "engine/settings/settings.h"

namespace engine {
class Engine;
class Log;
class Renderer;
class Mixer;
class SdlWindow;
namespace ui {
class SettingsScreen;
struct SettingsValues;
}  // namespace ui
}  // namespace engine

namespace app {

class Controls;
class FrameLimiter;

// The one owner of the player's settings in a window run: every change goes through
// it (a key, the settings screen, the window itself), it applies the change to what
// it concerns (window, sound, frame cap, key bindings, smooth edges, graphics), shows it on the settings
// screen (one state), and writes the file once the change has settled. A decision
// settles at the end of the frame it was made in, however many came together; a
// window being dragged to a new size settles once no resize has come for
// kResizeQuiet seconds, so a drag is one write, not one per event. Whatever is still
// unsaved is written when the window loses the player or closes (flush()).
class SettingsKeeper {
 public:
  static constexpr float kResizeQuiet = 0.5f;  // seconds of real time

  // What the settings act on; any may be null (no sound device, no screens yet).
  struct Targets {
    engine::SdlWindow* window = nullptr;
    engine::Mixer* mixer = nullptr;
    FrameLimiter* limiter = nullptr;
    Controls* controls = nullptr;
    engine::ui::SettingsScreen* screen = nullptr;
    engine::Renderer* renderer = nullptr;  // smooth edges
    engine::Engine* engine = nullptr;      // graphics detail of its frame views
  };

  SettingsKeeper(engine::SettingsFile file, engine::Log& log) : file_(std::move(file)), log_(log) {}
  ~SettingsKeeper() { flush(); }
  SettingsKeeper(const SettingsKeeper&) = delete;
  SettingsKeeper& operator=(const SettingsKeeper&) = delete;

  const engine::Settings& values() const { return file_.values(); }
  // Applies the settings as they are to the targets (volumes, frame cap) and fills the
  // settings screen from them; the screen's changes come back through apply().
  void setTargets(const Targets& targets);

  // F11 or Alt+Enter.
  void toggleFullscreen();
  // The window's size changed (points): kept for windowed play once resizing stops.
  void resized(int width, int height);
  // The settings screen's values: applied at once.
  void apply(const engine::ui::SettingsValues& values);

  // After each frame, with the real time it took: writes what has settled.
  void tick(float realSeconds);
  // Writes anything unsaved now.
  void flush();
  // File writes so far (tests, and to see that a drag wrote once).
  int saves() const { return saves_; }

 private:
  void show();
  engine::SettingsFile file_;
  engine::Log& log_;
  Targets targets_;
  bool decided_ = false;   // a decision waits for the end of the frame
  bool resizing_ = false;  // a size waits for the quiet to come
  float sinceResize_ = 0;  // s since the last resize event
  int saves_ = 0;
};

// Smooth edges to the renderer and the graphics detail to the engine's frame views;
// either may be null.
void applyGraphics(const engine::Settings& settings, engine::Renderer* renderer,
                   engine::Engine* engine);

}  // namespace app
