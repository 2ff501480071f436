/*
 * Joins the vehicle to the physics world in Awake, takes it out in OnDestroy, and picks its
 * steering source.
 */
#include "engine/physics/vehicle_controller.h"

#include <algorithm>

#include "engine/objects/game_object.h"
#include "engine/physics/engine_seam.h"
#include "engine/physics/physics.h"
#include "engine/platform/platform.h"

namespace engine {

void VehicleController::Awake() { physicsOf(engine()).add(*this); }
void VehicleController::OnDestroy() { physicsOf(engine()).remove(*this); }

float VehicleController::steeringInput() const {
  const Input& in = inputOf(engine());
  if (steeringWheelControl) return std::clamp(steer, -1.0f, 1.0f);
  if (steerByTilt) return std::clamp(in.tilt() * tiltSensitivity, -1.0f, 1.0f);
  float keys = (in.getKey("right") ? 1.0f : 0.0f) - (in.getKey("left") ? 1.0f : 0.0f);
  // Left and right held together cancel to 0, which hands over to steer just as with no key held.
  return keys != 0 ? keys : std::clamp(steer, -1.0f, 1.0f);
}

}  // namespace engine
