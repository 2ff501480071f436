#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

union SDL_Event;
struct _SDL_GameController;
struct _SDL_Sensor;

namespace engine {
class Log;
struct Settings;
}  // namespace engine

namespace app {

class Session;

// Turns a player's keyboard, mouse, touch, controllers and tilt into the session's
// own commands ("key left down", "drive 1 0 0", "mouse 640 360 down", "tilt 0.2",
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
  enum class Request { None, Quit, ToggleFullscreen };

  Controls(const engine::Settings& settings, engine::Log& log, Send send);
  ~Controls();
  Controls(const Controls&) = delete;
  Controls& operator=(const Controls&) = delete;

  // Where pointer events land: the drawable's size in pixels, and the window's in
  // the points SDL reports the mouse in. They differ on HiDPI screens, and the
  // screens are laid out in drawable pixels.
  struct Surface {
    int drawableWidth = 0, drawableHeight = 0, windowWidth = 0, windowHeight = 0;
  };
  Request handle(const SDL_Event& event, const Surface& surface);
  // After a frame's events: held inputs that changed go out as commands.
  void flush(Session& session);
  // Takes the key bindings from the settings (rebound on the settings screen); a
  // binding naming no key this keyboard has falls back to the default, with one line.
  void bind(const engine::Settings& settings);
  // Lets go of everything held (focus lost): keys up, pedals released.
  void releaseAll();
  int controllers() const { return static_cast<int>(pads_.size()); }

 private:
  enum Action { Throttle, Reverse, Left, Right, Brake, Back, Pause, Fullscreen, kActions };
  struct Pad {
    _SDL_GameController* controller;
    int32_t instance;
  };
  void press(Action a, bool down);
  void key(const char* name, bool down);
  void placeMouse(int x, int y, const Surface& surface);

  Send send_;
  engine::Log& log_;
  std::vector<std::pair<int32_t, Action>> bindings_;  // SDL key code -> action
  int held_[kActions] = {};                           // keys and buttons holding each action
  bool pauseRequested_ = false;
  // Controller axes, -1..1 (triggers 0..1).
  float stickX_ = 0, stickY_ = 0, triggerRight_ = 0, triggerLeft_ = 0;
  std::vector<Pad> pads_;
  _SDL_Sensor* accel_ = nullptr;
  float accelX_ = 0;  // m/s^2 sideways
  // What was last sent, so only changes go out.
  struct Drive {
    float throttle = 0, steer = 0, brake = 0;
    bool operator==(const Drive&) const = default;
  } sent_;
  float sentTilt_ = 0;
  bool mouseMoved_ = false;
  int mouseX_ = 0, mouseY_ = 0, sentMouseX_ = -1, sentMouseY_ = -1;
  std::vector<std::pair<int64_t, int>> fingers_;  // SDL finger id -> our small id
  int nextFinger_ = 0;
};

}  // namespace app
