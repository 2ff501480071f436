#pragma once

#include <array>
#include <climits>

#include "engine/math/vec.h"
#include "engine/objects/object_ref.h"
#include "engine/ui/screen_layer.h"

namespace engine::ui {

class AdCard;
class ControllerFocus;
class SettingsScreen;

// The pointer on the 2D layer: the mouse's primary button and every touch, in window
// pixels, read from the engine's input at the start of each frame (so a scripted
// `mouse` or `touch` and a real one act alike).
//
//  - A tap or click on a button presses it when it ends over the same button, as
//    the session's `press` does (its press switch and the scene's locks hold).
//  - Gas and Brake drive the followed vehicle while held (throttle 1 / -1: the
//    vehicle brakes before it reverses); Left and Right steer while held. They are
//    the player's hold on the engine's DriveInput, above the autopilot and scripts.
//  - The steering wheel turns with a drag around its centre, up to kWheelLock
//    degrees either way for full lock, and springs back when let go.
//  - A press on no control goes to the collider under the pointer along the main
//    camera's view: OnMouseDown, then OnMouseDrag each frame, then OnMouseUp.
//  - Panels and other pictures on top take the press (nothing under them acts).
//  - While an advert card (or else the settings screen) is up, presses go to it alone.
//  - A press lands only on the screen it was made on: presses held when a new scene
//    comes are let go without acting, and a new scene takes no press for its first
//    kNewScreenGrace seconds (a fast second click meant for the last screen).
class PointerInput {
 public:
  static constexpr float kWheelLock = 120;    // degrees of wheel for full steer
  static constexpr float kWheelReturn = 360;  // degrees per second when let go
  static constexpr int kMouse = INT_MIN;      // the mouse's id among the touches
  static constexpr double kNewScreenGrace = 0.3;  // s of real time

  PointerInput(ScreenLayer& layer, AdCard* card, SettingsScreen* settings = nullptr)
      : layer_(layer), card_(card), settings_(settings) {}

  // Step 1 of a frame.
  void update();
  float wheelAngle() const { return wheel_; }
  // The controller highlight hides when a pointer presses.
  void setFocus(ControllerFocus* focus) { focus_ = focus; }
  // The control held down now by any pointer (tests, the controller highlight).
  bool holding(HeldControl c) const;

 private:
  enum class Target { None, Button, Held, Collider };
  struct Press {
    bool live = false;
    int id = 0;
    Vec2 at{};
    Target target = Target::None;
    size_t element = 0;
    ObjectRef object;  // the element's or the collider's object
    HeldControl held = HeldControl::None;
    float grabAngle = 0, wheelAtGrab = 0;
  };

  Press* find(int id);
  void begin(int id, Vec2 at);
  void move(int id, Vec2 at);
  void end(int id, Vec2 at);
  ScreenLayer::Element* elementOf(const Press& p);
  void pickCollider(Press& p);
  void pointerHook(GameObject& o, void (Component::*hook)(), const char* name);
  void drive();

  ScreenLayer& layer_;
  AdCard* card_;
  SettingsScreen* settings_;
  ControllerFocus* focus_ = nullptr;
  std::array<Press, 12> presses_{};
  float wheel_ = 0;
  int scene_ = 0;              // the scene the presses were made on
  double sceneShownAt_ = -1e9;  // real time it came (the start scene: long ago)
};

}  // namespace engine::ui
