#pragma once

#include "engine/objects/component.h"

namespace engine {

// Drives a vehicle from the player's inputs: a rigid body on the same object rolls
// on four raycast wheels (front axle steers). Steering comes from the on-screen
// wheel when steeringWheelControl is on, from the device's tilt when steerByTilt is
// on, and from the left/right buttons (or keys) otherwise. The defaults make a
// nimble car; a truck sets heavier values in its scene.
class VehicleController final : public Component {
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
  // The brake as applied in the last step, 0..1 (pressing against the direction of
  // travel brakes too), and whether the motor drove it backwards: what its rear
  // lights show.
  float braking() const { return braking_; }
  bool reversing() const { return reversing_; }

  void Awake() override;
  void OnDestroy() override;

 private:
  friend class Physics;
  float speed_ = 0;
  float steerAngle_ = 0;
  float steerState_ = 0;  // -1..1, eases towards the input
  float braking_ = 0;
  bool reversing_ = false;
  void* record_ = nullptr;
};

}  // namespace engine
