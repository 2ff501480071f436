/*
 * Settles which source's value reaches each axis of the vehicle. Holds stay in a table until
 * released or overwritten, value() picks the winner afresh at each call, and apply() remembers
 * which axes were held so that it can clear them after a release.
 */
#include "engine/input/drive_input.h"

#include "engine/physics/vehicle_controller.h"

namespace engine {

void DriveInput::hold(DriveSource source, DriveAxis axis, float value) {
  holds_[static_cast<int>(source)][static_cast<int>(axis)] = {value, true};
}

void DriveInput::hold(DriveSource source, float throttle, float steer, float brake) {
  hold(source, DriveAxis::Throttle, throttle);
  hold(source, DriveAxis::Steer, steer);
  hold(source, DriveAxis::Brake, brake);
}

void DriveInput::release(DriveSource source, DriveAxis axis) {
  holds_[static_cast<int>(source)][static_cast<int>(axis)] = {};
}

void DriveInput::release(DriveSource source) {
  for (Hold& h : holds_[static_cast<int>(source)]) h = {};
}

float DriveInput::value(DriveAxis axis, bool* held) const {
  // Counts down from the highest source, so the first hold found wins even when its value is 0.
  for (int s = kSources; s-- > 0;)
    if (const Hold& h = holds_[s][static_cast<int>(axis)]; h.held) {
      if (held) *held = true;
      return h.value;
    }
  if (held) *held = false;
  return 0;
}

bool DriveInput::busy() const {
  for (int a = 0; a < kAxes; ++a) {
    bool held = false;
    (void)value(static_cast<DriveAxis>(a), &held);
    if (held || applied_[a]) return true;
  }
  return false;
}

void DriveInput::apply(VehicleController* vehicle) {
  float* fields[kAxes] = {};
  if (vehicle) fields[0] = &vehicle->throttle, fields[1] = &vehicle->steer, fields[2] = &vehicle->brake;
  for (int a = 0; a < kAxes; ++a) {
    bool held = false;
    const float v = value(static_cast<DriveAxis>(a), &held);
    // Just after a release v is 0 and applied_ still true, so the 0 is written; at the next call
    // both are false and the field is left alone.
    if (vehicle && (held || applied_[a])) *fields[a] = v;
    applied_[a] = held;
  }
}

}  // namespace engine
