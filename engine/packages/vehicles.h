#pragma once

#include "engine/objects/component.h"
#include "engine/objects/object_ref.h"

namespace engine {

// Drives a vehicle from the player's inputs. Steering comes from the on-screen
// wheel when steeringWheelControl is on, from the device's tilt when steerByTilt is
// on, and from the left/right buttons (or keys) otherwise.
class VehicleController : public Component {
 public:
  static constexpr const char* kTypeName = "VehicleController";

  bool steerByTilt = false;
  bool steeringWheelControl = false;
  float maxSpeed = 120;  // km/h
  float mass = 1500;     // kg

  // Held inputs, each -1..1 (throttle and brake 0..1).
  float throttle = 0, steer = 0, brake = 0;
  // Steering read from the source the settings pick, -1..1.
  float steeringInput() const;
};

// The vehicle-following camera: stays behind its target at `distance`, `height`
// above it, smoothed; switches target at once.
class VehicleCamera : public Component {
 public:
  static constexpr const char* kTypeName = "VehicleCamera";

  ObjectRef target;
  float distance = 10;
  float height = 5;
  float smoothing = 5;  // 1/s

  // Step 7 of the frame.
  void follow(float dt);
};

// The minimap: centred on what it follows.
class MinimapSystem : public Component {
 public:
  static constexpr const char* kTypeName = "MinimapSystem";
  ObjectRef target;
};

// A vehicle's marker on the minimap.
class MinimapIcon : public Component {
 public:
  static constexpr const char* kTypeName = "MinimapIcon";
  bool visible = true;
};

}  // namespace engine
