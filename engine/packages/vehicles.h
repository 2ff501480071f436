#pragma once

#include <vector>

#include "engine/math/vec.h"
#include "engine/objects/component.h"
#include "engine/objects/object_ref.h"

namespace engine {

class Registry;
class MinimapSystem;

// Drives a vehicle from the player's inputs: a rigid body on the same object rolls
// on four raycast wheels (front axle steers). Steering comes from the on-screen
// wheel when steeringWheelControl is on, from the device's tilt when steerByTilt is
// on, and from the left/right buttons (or keys) otherwise. The defaults make a
// nimble car; a truck sets heavier values in its scene.
class VehicleController : public Component {
 public:
  static constexpr const char* kTypeName = "VehicleController";

  bool steerByTilt = false;
  bool steeringWheelControl = false;
  float maxSpeed = 120;       // km/h forward; reversing tops out at a quarter of it
  float motorForce = 6000;    // N at the driven wheels, full throttle
  float brakeForce = 14000;   // N at all wheels, full brake
  float maxSteerAngle = 35;   // degrees at standstill, less at speed
  float steerSpeed = 4;       // how fast the wheels turn, full locks per second
  float tiltSensitivity = 2;  // steering per g of sideways tilt
  bool frontWheelDrive = true;

  float wheelRadius = 0.34f;        // m
  float wheelHeight = -0.35f;       // m, local y of the suspension's top
  float track = 1.56f;              // m between left and right wheels
  float frontAxle = 1.35f;          // m, local z
  float rearAxle = -1.3f;           // m, local z
  float suspensionRestLength = 0.35f;  // m
  float suspensionStiffness = 30;   // per wheel, times the body's mass, 1/s^2
  float suspensionDamping = 0.35f;  // 0..1 of critical
  float grip = 1.3f;                // friction coefficient of the tyres
  float rollInfluence = 0.1f;       // 0: cornering forces act at the axle, no roll
  float airDrag = 0.4f;             // N per (m/s)^2

  // Held inputs, each -1..1 (throttle below 0 reverses; brake 0..1).
  float throttle = 0, steer = 0, brake = 0;
  // Steering read from the source the settings pick, -1..1 (right positive).
  float steeringInput() const;

  // Forward speed, km/h (negative when reversing), and the front wheels' angle,
  // degrees; both as of the last physics step.
  float speed() const { return speed_; }
  float steerAngle() const { return steerAngle_; }

  void Awake() override;
  void OnDestroy() override;

 private:
  friend class Physics;
  float speed_ = 0;
  float steerAngle_ = 0;
  float steerState_ = 0;  // -1..1, eases towards the input
  void* record_ = nullptr;
};

// The vehicle-following camera: stays behind its target at `distance`, `height`
// above it, smoothed, looking at it; switches target at once (and jumps along when
// the target is placed far away).
class VehicleCamera : public Component {
 public:
  static constexpr const char* kTypeName = "VehicleCamera";

  ObjectRef target;
  float distance = 10;
  float height = 5;
  float smoothing = 5;  // 1/s

  // Step 7 of the frame.
  void follow(float dt);

 private:
  GameObject* followed_ = nullptr;  // the target of the last follow, to see a change
  uint32_t followedGeneration_ = 0;
  Vec3 heading_{0, 0, 1};
};

// A vehicle's marker on the minimap.
class MinimapIcon : public Component {
 public:
  static constexpr const char* kTypeName = "MinimapIcon";
  bool visible = true;

  void Awake() override;
  void OnDestroy() override;

 private:
  friend class MinimapSystem;
  ComponentRef<MinimapSystem> system_;
};

// The minimap: centred on what it follows, turned with its heading; knows where
// each icon stands on it and whether it shows. The window build draws it.
class MinimapSystem : public Component {
 public:
  static constexpr const char* kTypeName = "MinimapSystem";
  ObjectRef target;
  float range = 150;             // m from the centre to the map's edge
  bool rotateWithTarget = true;  // the target's heading points up

  struct Marker {
    ComponentRef<MinimapIcon> icon;
    Vec3 position;     // world
    Vec2 mapPosition;  // -1..1 across the map, y up; beyond 1 off the map
    float heading = 0; // degrees on the map, 0 up, clockwise
    bool visible = false;  // icon shown, active and on the map
  };

  // The world point the map is centred on and its heading (degrees about y).
  Vec3 center() const { return center_; }
  float heading() const { return heading_; }
  const std::vector<Marker>& markers() const { return markers_; }
  // Recomputes the centre and the markers (Update does, every frame).
  void refresh();

  void Awake() override;
  void Update() override;

 private:
  friend class MinimapIcon;
  void add(MinimapIcon& icon);
  void remove(MinimapIcon& icon);
  std::vector<Marker> markers_;
  Vec3 center_{};
  float heading_ = 0;
};

// Registers VehicleController, VehicleCamera, MinimapSystem and MinimapIcon.
void registerVehicleComponents(Registry& registry);

}  // namespace engine
