#pragma once

#include <cstdint>

namespace engine {

class VehicleController;

// Who may hold the driven vehicle's inputs, lowest first. Each axis goes to the
// highest source holding it this frame:
//
//   Player     the on-screen pedals, buttons and wheel, while a finger or the mouse
//              holds them (and the wheel springs back)
//   Autopilot  the game driving itself (--autoplay), every frame it drives
//   Script     the session's `drive` (through which the window's keys and pads
//              arrive too), held until the next `drive`
//
// So a player's hand on the screen overrides the autopilot, and the autopilot a
// held `drive`; Gas held on the screen with keys steering drives with both.
enum class DriveSource : uint8_t { Script, Autopilot, Player };
enum class DriveAxis : uint8_t { Throttle, Steer, Brake };

// The driven vehicle's one input seam: writers hold and release axes, and once per
// frame (after step 1's input, before physics) apply() writes what wins into the
// vehicle. An axis nobody holds any more is set to 0 once, then left alone, so a
// vehicle nobody drives keeps the values a test or the scene gave it.
class DriveInput {
 public:
  static constexpr int kSources = 3, kAxes = 3;

  void hold(DriveSource source, DriveAxis axis, float value);
  void hold(DriveSource source, float throttle, float steer, float brake);
  void release(DriveSource source, DriveAxis axis);
  void release(DriveSource source);

  // What the axis comes to now: the highest holder's value; 0 with `held` false
  // when nobody holds it.
  [[nodiscard]] float value(DriveAxis axis, bool* held = nullptr) const;
  // Whether apply() has anything to write (no vehicle look-up is needed otherwise).
  [[nodiscard]] bool busy() const;
  void apply(VehicleController* vehicle);

 private:
  struct Hold {
    float value = 0;
    bool held = false;
  };
  Hold holds_[kSources][kAxes];
  bool applied_[kAxes] = {};  // written at the last apply
};

}  // namespace engine
