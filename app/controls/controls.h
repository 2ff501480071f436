#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/input/input_frame.h"

namespace engine {
class Engine;
class Log;
struct Settings;
}  // namespace engine

namespace app {

// Turns the platform's typed input (engine::InputFrame) into the session's own
// commands ("key left down", "drive 1 0 0", "mouse 640 360 down", "tilt 0.2",
// "focus right"), so the window feeds the game through the very seams a script
// uses, and a recording of those commands replays the same session.
//
// Keys (the defaults; settings can rebind them):
//   W / Up throttle, S / Down brake then reverse, A / Left and D / Right steer,
//   Space brake, Escape back, P pause, F11 or Alt+Enter fullscreen.
// Controllers: right trigger throttle, left trigger brake and reverse (or the left
//   stick up and down), left stick steer, Start pause, B back.
// Tilt: the accelerometer where there is one, else the steering keys or stick.
class Controls {
 public:
  using Send = std::function<void(const std::string& command)>;
  // The keyboard's own spelling of a key name, empty when no key has it.
  using KeyName = std::function<std::string(std::string_view name)>;
  enum class Request { None, Quit, ToggleFullscreen };

  Controls(const engine::Settings& settings, engine::Log& log, Send send, KeyName keyName);
  Controls(const Controls&) = delete;
  Controls& operator=(const Controls&) = delete;

  // Window events (focus, size) are the window loop's; everything else lands here.
  Request handle(const engine::InputEvent& event);
  // After a frame's events: held inputs that changed go out as commands.
  // The pause key presses the engine's active Pause or Resume button.
  void flush(engine::Engine& engine);
  // Takes the key bindings from the settings (rebound on the settings screen); a
  // binding naming no key this keyboard has falls back to the default, with one line.
  void bind(const engine::Settings& settings);
  // Lets go of everything held (focus lost): keys up, pedals released.
  void releaseAll();

 private:
  enum Action { Throttle, Reverse, Left, Right, Brake, Back, Pause, Fullscreen, kActions };
  void press(Action a, bool down);
  void key(const char* name, bool down);

  Send send_;
  KeyName keyName_;
  engine::Log& log_;
  std::vector<std::pair<std::string, Action>> bindings_;  // key name -> action
  int held_[kActions] = {};                               // keys and buttons holding each action
  bool pauseRequested_ = false;
  // Controller axes, -1..1 (triggers 0..1).
  float stickX_ = 0, stickY_ = 0, triggerRight_ = 0, triggerLeft_ = 0;
  bool accelerometer_ = false;  // tilt events come from a sensor
  float accelTilt_ = 0;         // g sideways
  // What was last sent, so only changes go out.
  struct Drive {
    float throttle = 0, steer = 0, brake = 0;
    bool operator==(const Drive&) const = default;
  } sent_;
  float sentTilt_ = 0;
  bool mouseMoved_ = false;
  int mouseX_ = 0, mouseY_ = 0, sentMouseX_ = -1, sentMouseY_ = -1;
  std::vector<int> fingers_;  // touches held down, by id
};

}  // namespace app
