#include "app/controls/controls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/controls/input_names.h"
#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/settings/settings.h"

namespace app {
namespace {

using engine::ControllerAxis;
using engine::ControllerButton;
using engine::InputKind;
using engine::PointerPhase;

constexpr float kStickDeadZone = 0.15f;
constexpr const char* kPhoneBack = "AC Back";  // the keyboard's name of Android's back button
// Without an accelerometer, full steering makes this much tilt (in g): the vehicle's
// default tilt sensitivity of 2 turns it into a full lock.
constexpr float kTiltPerSteer = 0.5f;

// The settings' names of the actions, in Action order.
constexpr const char* kActionNames[] = {"throttle", "reverse", "left",  "right",
                                        "brake",    "back",    "pause", "fullscreen"};

float deadZoned(float x) {
  if (std::abs(x) < kStickDeadZone) return 0;
  // Rescale past the dead zone so the stick still reaches 1.
  return (x - std::copysign(kStickDeadZone, x)) / (1 - kStickDeadZone);
}

// Three decimals: what the command carries is exactly what the game gets, live and
// replayed.
float rounded(float v) { return std::round(v * 1000) / 1000; }

std::string num(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", static_cast<double>(rounded(v)));
  return b;
}

}  // namespace

Controls::Controls(const engine::Settings& settings, engine::Log& log, Send send, KeyName keyName)
    : send_(std::move(send)), keyName_(std::move(keyName)), log_(log) {
  bind(settings);
}

void Controls::bind(const engine::Settings& settings) {
  releaseAll();
  bindings_.clear();
  const engine::Settings defaults;
  for (int a = 0; a < kActions; ++a) {
    const std::vector<std::string>* names = &settings.keysFor(kActionNames[a]);
    std::vector<std::pair<std::string, Action>> found;
    bool ok = !names->empty();
    for (const std::string& n : *names) {
      std::string k = keyName_(n);
      if (k.empty()) ok = false;
      found.emplace_back(std::move(k), static_cast<Action>(a));
    }
    if (!ok) {
      names = &defaults.keysFor(kActionNames[a]);
      std::string list;
      for (const std::string& n : *names) list += (list.empty() ? "" : ", ") + n;
      log_.error(std::string("settings: 'keys.") + kActionNames[a] +
                 "' names a key this keyboard does not have; using the default " + list);
      found.clear();
      for (const std::string& n : *names) found.emplace_back(keyName_(n), static_cast<Action>(a));
    }
    bindings_.insert(bindings_.end(), found.begin(), found.end());
  }
}

void Controls::key(const char* name, bool down) {
  send_(std::string("key ") + name + (down ? " down" : " up"));
}

void Controls::press(Action a, bool down) {
  int before = held_[a];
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
  // Back (Escape, B, a phone's back) pauses a drive and resumes it as the pause key does.
  if ((a == Pause || a == Back) && now) pauseRequested_ = true;
}

Controls::Request Controls::handle(const engine::InputEvent& e) {
  switch (e.kind) {
    case InputKind::Quit:
      return Request::Quit;
    case InputKind::Key: {
      if (e.down && e.alt && e.name == "Return") return Request::ToggleFullscreen;
      // A phone's back button is the back key whatever the bindings say.
      if (e.name == kPhoneBack) press(Back, e.down);
      for (const auto& [name, action] : bindings_)
        if (name == e.name) {
          if (action == Fullscreen) return e.down ? Request::ToggleFullscreen : Request::None;
          press(action, e.down);
        }
      return Request::None;
    }
    case InputKind::Pointer:
      mouseX_ = e.x, mouseY_ = e.y;
      if (e.phase == PointerPhase::Move) {
        mouseMoved_ = true;
        return Request::None;
      }
      mouseMoved_ = false;
      sentMouseX_ = mouseX_, sentMouseY_ = mouseY_;
      send_("mouse " + std::to_string(e.x) + " " + std::to_string(e.y) + " " +
            nameOf(kPointerPhases, e.phase));
      return Request::None;
    case InputKind::Touch: {
      auto held = std::find(fingers_.begin(), fingers_.end(), e.id);
      if (e.phase == PointerPhase::Down) {
        if (held == fingers_.end()) fingers_.push_back(e.id);
      } else if (held == fingers_.end()) {
        return Request::None;  // a finger let go of already (focus was lost)
      } else if (e.phase == PointerPhase::Up) {
        fingers_.erase(held);
      }
      send_("touch " + std::to_string(e.id) + " " + std::to_string(e.x) + " " +
            std::to_string(e.y) + " " + nameOf(kTouchPhases, e.phase));
      return Request::None;
    }
    case InputKind::Tilt:
      accelerometer_ = true;
      accelTilt_ = e.value;
      return Request::None;
    case InputKind::ControllerAdded:
      log_.info("controller connected: " + e.name);
      return Request::None;
    case InputKind::ControllerRemoved:
      log_.info("controller disconnected");
      stickX_ = stickY_ = triggerLeft_ = triggerRight_ = 0;
      return Request::None;
    case InputKind::ControllerAxis:
      switch (e.axis) {
        case ControllerAxis::LeftX:
          stickX_ = deadZoned(e.value);
          break;
        case ControllerAxis::LeftY:
          stickY_ = deadZoned(e.value);
          break;
        case ControllerAxis::TriggerRight:
          triggerRight_ = std::max(0.0f, deadZoned(e.value));
          break;
        case ControllerAxis::TriggerLeft:
          triggerLeft_ = std::max(0.0f, deadZoned(e.value));
          break;
        case ControllerAxis::Other:
          break;
      }
      return Request::None;
    case InputKind::ControllerButton: {
      // The d-pad steers in a level and moves the highlight on the screens; A presses
      // it. Commands too, so a recording replays them.
      struct ButtonRole {
        ControllerButton button;
        int action;  // kActions: none
        const char* focus;
      };
      static constexpr ButtonRole kRoles[] = {
          {ControllerButton::Start, Pause, nullptr},
          {ControllerButton::B, Back, nullptr},
          {ControllerButton::DpadLeft, Left, "focus left"},
          {ControllerButton::DpadRight, Right, "focus right"},
          {ControllerButton::DpadUp, kActions, "focus up"},
          {ControllerButton::DpadDown, kActions, "focus down"},
          {ControllerButton::A, kActions, "focus press"}};
      for (const ButtonRole& r : kRoles) {
        if (r.button != e.button) continue;
        if (r.action != kActions) press(static_cast<Action>(r.action), e.down);
        if (e.down && r.focus) send_(r.focus);
      }
      return Request::None;
    }
    case InputKind::Focus:
    case InputKind::Resized:
      return Request::None;
  }
  return Request::None;
}

void Controls::flush(engine::Engine& engine) {
  if (mouseMoved_ && (mouseX_ != sentMouseX_ || mouseY_ != sentMouseY_)) {
    send_("mouse " + std::to_string(mouseX_) + " " + std::to_string(mouseY_) + " move");
    sentMouseX_ = mouseX_, sentMouseY_ = mouseY_;
  }
  mouseMoved_ = false;

  if (pauseRequested_) {
    pauseRequested_ = false;
    // The pause or back key opens the pause menu while driving and, pressed again,
    // resumes (elsewhere there is no Pause to press: back is the key alone).
    if (engine.platform().audioPaused() && engine.findActive("Resume"))
      send_("press Resume");
    else if (engine.findActive("Pause"))
      send_("press Pause");
  }

  float keySteer = (held_[Right] ? 1.0f : 0.0f) - (held_[Left] ? 1.0f : 0.0f);
  float keyThrottle = (held_[Throttle] ? 1.0f : 0.0f) - (held_[Reverse] ? 1.0f : 0.0f);
  float padThrottle = triggerRight_ - triggerLeft_;
  if (padThrottle == 0) padThrottle = -stickY_;  // stick up drives on
  Drive d;
  d.throttle = rounded(std::clamp(keyThrottle != 0 ? keyThrottle : padThrottle, -1.0f, 1.0f));
  d.steer = rounded(keySteer != 0 ? keySteer : stickX_);
  d.brake = held_[Brake] ? 1.0f : 0.0f;
  if (!(d == sent_)) {
    sent_ = d;
    send_("drive " + num(d.throttle) + " " + num(d.steer) + " " + num(d.brake));
  }

  float tilt = rounded(accelerometer_ ? accelTilt_ : d.steer * kTiltPerSteer);
  if (std::abs(tilt - sentTilt_) >= 0.005f) {
    sentTilt_ = tilt;
    send_("tilt " + num(tilt));
  }
}

void Controls::releaseAll() {
  for (int a = 0; a < kActions; ++a)
    while (held_[a] > 0) press(static_cast<Action>(a), false);
  pauseRequested_ = false;
  stickX_ = stickY_ = triggerLeft_ = triggerRight_ = 0;
  for (int id : fingers_) send_("touch " + std::to_string(id) + " 0 0 ended");
  fingers_.clear();
}

}  // namespace app
