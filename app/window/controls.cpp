/*
 * Turns SDL input events into the text commands that the session runs. handle() takes one event at
 * a time: clicks, touches, focus moves and the left, right and escape keys go out through send_ at
 * once, while pointer motion, pedals, sticks and the accelerometer only update state. flush() then
 * reads that state once per frame and sends what differs from the last command sent, so it has to
 * come after the frame's events. Quit and fullscreen are no commands; handle() returns them for
 * the caller to act on.
 */
#include "app/window/controls.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/session/session.h"
#include "engine/log/log.h"
#include "engine/settings/settings.h"

namespace app {
namespace {

constexpr float kStickDeadZone = 0.15f;
constexpr float kGravity = 9.81f;  // m/s^2 in one g
// Without an accelerometer, full steering makes this much tilt (in g): the vehicle's
// default tilt sensitivity of 2 turns it into a full lock.
constexpr float kTiltPerSteer = 0.5f;

// The settings' names of the actions, in Action order.
constexpr const char* kActionNames[] = {"throttle", "reverse", "left",  "right",
                                        "brake",    "back",    "pause", "fullscreen"};

// Maps a raw axis to -1..1 with the dead zone cut out. A reading of 0.575 becomes (0.575 - 0.15) /
// 0.85 = 0.5, and one just past 0.15 starts near 0 instead of jumping.
float axis(Sint16 v) {
  float x = static_cast<float>(v) / 32767.0f;
  // Sint16 goes down to -32768, which divided by 32767 falls just below -1.
  x = std::clamp(x, -1.0f, 1.0f);
  if (std::abs(x) < kStickDeadZone) return 0;
  // Rescale past the dead zone so the stick still reaches 1.
  return (x - std::copysign(kStickDeadZone, x)) / (1 - kStickDeadZone);
}

// Three decimals: what the command carries is exactly what the game gets, live and
// replayed.
float rounded(float v) { return std::round(v * 1000) / 1000; }

// %g drops trailing zeros, so 1 prints as "1" and 0.5 as "0.5". The smallest step after rounding,
// 0.001, still prints without an exponent.
std::string num(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", static_cast<double>(rounded(v)));
  return b;
}

}  // namespace

Controls::Controls(const engine::Settings& settings, engine::Log& log, Send send)
    : send_(std::move(send)), log_(log) {
  // The hints are set before the subsystems start. This one keeps an accelerometer from being
  // listed as a joystick; it is read as a sensor instead.
  SDL_SetHint(SDL_HINT_ACCELEROMETER_AS_JOYSTICK, "0");
  // Without this SDL also reports a touch as mouse events, and one tap would reach the game twice.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  // The window stops the game itself when it loses focus; without a window manager
  // (Xvfb, kiosks) focus may never come, and pads must work all the same.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR);
  // Nothing is held yet, so the releaseAll() inside bind() sends no commands here.
  bind(settings);
  // Stops at the first accelerometer that opens. With none, accel_ stays null and flush() derives
  // the tilt from the steering.
  for (int i = 0; i < SDL_NumSensors() && !accel_; ++i)
    if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_ACCEL) accel_ = SDL_SensorOpen(i);
}

void Controls::bind(const engine::Settings& settings) {
  // Must come before the old bindings go: a key held now may have no binding when it comes up, and
  // its count in held_ would never fall back to 0.
  releaseAll();
  bindings_.clear();
  const engine::Settings defaults;
  for (int a = 0; a < kActions; ++a) {
    const std::vector<std::string>* names = &settings.keysFor(kActionNames[a]);
    std::vector<std::pair<int32_t, Action>> found;
    // One bad name, or an empty list, sends the whole action back to its defaults; the good names
    // beside it are not kept.
    bool ok = !names->empty();
    for (const std::string& n : *names) {
      SDL_Keycode k = SDL_GetKeyFromName(n.c_str());
      // Any one character names a keycode; only a key this keyboard has can be pressed.
      if (k == SDLK_UNKNOWN || SDL_GetScancodeFromKey(k) == SDL_SCANCODE_UNKNOWN) ok = false;
      found.emplace_back(k, static_cast<Action>(a));
    }
    if (!ok) {
      names = &defaults.keysFor(kActionNames[a]);
      std::string list;
      for (const std::string& n : *names) list += (list.empty() ? "" : ", ") + n;
      log_.error(std::string("settings: 'keys.") + kActionNames[a] +
                 "' names a key this keyboard does not have; using the default " + list);
      found.clear();
      for (const std::string& n : *names)
        found.emplace_back(SDL_GetKeyFromName(n.c_str()), static_cast<Action>(a));
    }
    bindings_.insert(bindings_.end(), found.begin(), found.end());
  }
}

Controls::~Controls() {
  // Devices are closed while their subsystems still run, so the quit comes last.
  for (Pad& p : pads_) SDL_GameControllerClose(p.controller);
  if (accel_) SDL_SensorClose(accel_);
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR);
}

void Controls::key(const char* name, bool down) {
  send_(std::string("key ") + name + (down ? " down" : " up"));
}

// held_ counts the keys and buttons that hold an action, and only a change between none and some
// has an effect. With W and Up both down the count is 2; letting go of one leaves 1 and the
// throttle stays on. Throttle, reverse and brake send nothing here, since flush() reads their
// counts.
void Controls::press(Action a, bool down) {
  int before = held_[a];
  // The floor at 0 absorbs a release with no press counted, such as a key that was still down when
  // releaseAll() cleared it and comes up later.
  held_[a] = std::max(0, held_[a] + (down ? 1 : -1));
  bool was = before > 0, now = held_[a] > 0;
  if (was == now) return;
  // The names the game itself reads.
  if (a == Left)
    key("left", now);
  else if (a == Right)
    key("right", now);
  else if (a == Back)
    key("escape", now);
  else if (a == Pause && now)
    pauseRequested_ = true;
}

void Controls::placeMouse(int x, int y, const Surface& surface) {
  // Window points to drawable pixels: with a window 1280 wide and a drawable of 2560, x = 100
  // becomes 200. Unknown sizes (0) leave the value as it is and avoid a division by zero.
  auto scale = [](int v, int drawable, int window) {
    if (window <= 0 || drawable <= 0 || drawable == window) return v;
    return static_cast<int>(std::lround(static_cast<double>(v) * drawable / window));
  };
  mouseX_ = scale(x, surface.drawableWidth, surface.windowWidth);
  mouseY_ = scale(y, surface.drawableHeight, surface.windowHeight);
}

Controls::Request Controls::handle(const SDL_Event& e, const Surface& surface) {
  switch (e.type) {
    case SDL_QUIT:
      return Request::Quit;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      // A held key repeats its down event but comes up once, so counting repeats would leave the
      // action held.
      if (e.key.repeat) return Request::None;
      bool down = e.type == SDL_KEYDOWN;
      // Checked before the bindings, so Alt+Enter does not also press an action bound to Return.
      if (down && e.key.keysym.sym == SDLK_RETURN && (e.key.keysym.mod & KMOD_ALT))
        return Request::ToggleFullscreen;
      // The loop goes on after a match: a key bound to two actions presses both.
      for (const auto& [code, action] : bindings_)
        if (code == e.key.keysym.sym) {
          if (action == Fullscreen) return down ? Request::ToggleFullscreen : Request::None;
          press(action, down);
        }
      return Request::None;
    }
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) return Request::None;
      placeMouse(e.motion.x, e.motion.y, surface);
      // Only noted here; flush() sends the last position, so many motions in a frame make one
      // command.
      mouseMoved_ = true;
      return Request::None;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT)
        return Request::None;
      placeMouse(e.button.x, e.button.y, surface);
      // The click carries its own position, so a pending move is dropped and the place counts as
      // sent.
      mouseMoved_ = false;
      sentMouseX_ = mouseX_, sentMouseY_ = mouseY_;
      send_("mouse " + std::to_string(mouseX_) + " " + std::to_string(mouseY_) +
            (e.type == SDL_MOUSEBUTTONDOWN ? " down" : " up"));
      return Request::None;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      auto it = std::find_if(fingers_.begin(), fingers_.end(),
                             [&](const auto& f) { return f.first == e.tfinger.fingerId; });
      if (it == fingers_.end()) {
        // A move or lift of a finger not in the list, for example one that releaseAll() has
        // already ended, is ignored.
        if (e.type != SDL_FINGERDOWN) return Request::None;
        fingers_.emplace_back(e.tfinger.fingerId, nextFinger_++);
        it = fingers_.end() - 1;
      }
      int id = it->second;
      const char* phase = e.type == SDL_FINGERDOWN ? "began"
                          : e.type == SDL_FINGERUP ? "ended"
                                                   : "moved";
      // The id was copied out above because the erase invalidates the iterator.
      if (e.type == SDL_FINGERUP) fingers_.erase(it);
      // Numbering restarts only when no finger is left. If finger 0 lifts while 1 stays down, the
      // next one gets 2, so no two live touches share an id.
      if (fingers_.empty()) nextFinger_ = 0;
      // Normalised to the window: drawable pixels straight away.
      int x = static_cast<int>(std::lround(e.tfinger.x * static_cast<float>(surface.drawableWidth)));
      int y = static_cast<int>(std::lround(e.tfinger.y * static_cast<float>(surface.drawableHeight)));
      send_("touch " + std::to_string(id) + " " + std::to_string(x) + " " + std::to_string(y) +
            " " + phase);
      return Request::None;
    }
    case SDL_CONTROLLERDEVICEADDED:
      // A device index here; every later controller event carries an instance id.
      if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) {
        SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
        // SDL may announce a pad that is already open. Opening it again only adds a reference,
        // which the close below gives back.
        bool known =
            std::any_of(pads_.begin(), pads_.end(), [&](const Pad& p) { return p.instance == id; });
        if (known) {
          SDL_GameControllerClose(c);
        } else {
          pads_.push_back({c, id});
          const char* name = SDL_GameControllerName(c);
          log_.info(std::string("controller connected: ") + (name ? name : "unnamed"));
        }
      }
      return Request::None;
    case SDL_CONTROLLERDEVICEREMOVED: {
      auto it = std::find_if(pads_.begin(), pads_.end(),
                             [&](const Pad& p) { return p.instance == e.cdevice.which; });
      if (it != pads_.end()) {
        SDL_GameControllerClose(it->controller);
        pads_.erase(it);
        log_.info("controller disconnected");
        // A pad that is gone sends no more axis events, so a stick or trigger held at that moment
        // would otherwise keep driving.
        stickX_ = stickY_ = triggerLeft_ = triggerRight_ = 0;
      }
      return Request::None;
    }
    case SDL_CONTROLLERAXISMOTION: {
      float v = axis(e.caxis.value);
      switch (e.caxis.axis) {
        case SDL_CONTROLLER_AXIS_LEFTX:
          stickX_ = v;
          break;
        case SDL_CONTROLLER_AXIS_LEFTY:
          stickY_ = v;
          break;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
          triggerRight_ = std::max(0.0f, v);
          break;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
          triggerLeft_ = std::max(0.0f, v);
          break;
        default:
          break;
      }
      return Request::None;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
      // Buttons share the counts in held_ with the keys: with the A key and d-pad left both down,
      // left ends when the second one is let go.
      if (e.cbutton.button == SDL_CONTROLLER_BUTTON_START)
        press(Pause, down);
      else if (e.cbutton.button == SDL_CONTROLLER_BUTTON_B)
        press(Back, down);
      else if (e.cbutton.button == SDL_CONTROLLER_BUTTON_DPAD_LEFT)
        press(Left, down);
      else if (e.cbutton.button == SDL_CONTROLLER_BUTTON_DPAD_RIGHT)
        press(Right, down);
      // The d-pad steers in a level and moves the highlight on the screens; A presses
      // it. Commands too, so a recording replays them.
      static constexpr std::pair<int, const char*> kFocus[] = {
          {SDL_CONTROLLER_BUTTON_DPAD_LEFT, "focus left"},
          {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, "focus right"},
          {SDL_CONTROLLER_BUTTON_DPAD_UP, "focus up"},
          {SDL_CONTROLLER_BUTTON_DPAD_DOWN, "focus down"},
          {SDL_CONTROLLER_BUTTON_A, "focus press"}};
      if (down)
        for (const auto& [button, command] : kFocus)
          if (e.cbutton.button == button) send_(command);
      return Request::None;
    }
    case SDL_SENSORUPDATE:
      // Other sensors report through the same event, so the instance id has to match the one
      // opened.
      if (accel_ && e.sensor.which == SDL_SensorGetInstanceID(accel_)) accelX_ = e.sensor.data[0];
      return Request::None;
    default:
      return Request::None;
  }
}

void Controls::flush(Session& session) {
  // A pointer that ends the frame where it was last sent produces nothing. The sent position
  // starts at -1, -1, so a first move to 0, 0 still goes out.
  if (mouseMoved_ && (mouseX_ != sentMouseX_ || mouseY_ != sentMouseY_)) {
    send_("mouse " + std::to_string(mouseX_) + " " + std::to_string(mouseY_) + " move");
    sentMouseX_ = mouseX_, sentMouseY_ = mouseY_;
  }
  mouseMoved_ = false;

  if (pauseRequested_) {
    pauseRequested_ = false;
    // The pause key opens the pause menu and, pressed again, resumes.
    const engine::Platform& p = session.engine().platform();
    // The command goes out only for a button that select() accepted. If neither is accepted, the
    // key press is dropped, as the request was cleared above.
    if (p.audioPaused() && session.select("Resume"))
      send_("press Resume");
    else if (session.select("Pause"))
      send_("press Pause");
  }

  // Opposite keys cancel to 0, and 0 hands the axis to the controller below.
  float keySteer = (held_[Right] ? 1.0f : 0.0f) - (held_[Left] ? 1.0f : 0.0f);
  float keyThrottle = (held_[Throttle] ? 1.0f : 0.0f) - (held_[Reverse] ? 1.0f : 0.0f);
  // The triggers subtract: right at 1 and left at 0.25 give 0.75. The stick's vertical axis counts
  // only when they come to 0.
  float padThrottle = triggerRight_ - triggerLeft_;
  if (padThrottle == 0) padThrottle = -stickY_;  // stick up drives on
  Drive d;
  d.throttle = rounded(std::clamp(keyThrottle != 0 ? keyThrottle : padThrottle, -1.0f, 1.0f));
  d.steer = rounded(keySteer != 0 ? keySteer : stickX_);
  d.brake = held_[Brake] ? 1.0f : 0.0f;
  // Both sides are already rounded, so exact comparison works and jitter below the third decimal
  // sends nothing.
  if (!(d == sent_)) {
    sent_ = d;
    send_("drive " + num(d.throttle) + " " + num(d.steer) + " " + num(d.brake));
  }

  // A sideways reading of 4.905 m/s^2 is 0.5 g, the same tilt that full steering gives without a
  // sensor.
  float tilt =
      rounded(accel_ ? std::clamp(accelX_ / kGravity, -1.0f, 1.0f) : d.steer * kTiltPerSteer);
  // Compared with the last tilt sent, not the last one read, so noise is held back but slow drift
  // still gets through: after 0.2, a 0.204 waits and a 0.206 goes out.
  if (std::abs(tilt - sentTilt_) >= 0.005f) {
    sentTilt_ = tilt;
    send_("tilt " + num(tilt));
  }
}

// Brings each count down through press(), so a held left, right or escape sends its key up once.
// The pedals and stick send nothing here; the next flush() finds them at 0 and sends the drive
// command.
void Controls::releaseAll() {
  for (int a = 0; a < kActions; ++a)
    while (held_[a] > 0) press(static_cast<Action>(a), false);
  pauseRequested_ = false;
  stickX_ = stickY_ = triggerLeft_ = triggerRight_ = 0;
  // Last positions are not kept, so these touches end at 0 0.
  for (auto& [sdlId, id] : fingers_) send_("touch " + std::to_string(id) + " 0 0 ended");
  fingers_.clear();
  nextFinger_ = 0;
}

}  // namespace app
