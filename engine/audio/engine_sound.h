#pragma once

namespace engine {

// The engine note of the driven vehicle: pitch and loudness from its speed and
// throttle. A small gearbox makes the pitch climb, drop at a shift and climb again.
struct EngineSoundModel {
  float idleHz = 38;       // firing frequency at idle
  float redlineHz = 120;   // at the top of each gear
  float idleGain = 0.18f;  // loudness at idle, 0..1
  float fullGain = 0.7f;   // at full throttle near the redline
  int gears = 4;

  struct Note {
    float hz = 0;
    float gain = 0;
  };
  // `speed` in km/h (negative reversing), `maxSpeed` > 0, `throttle` -1..1.
  Note note(float speed, float maxSpeed, float throttle) const;
};

}  // namespace engine
