#pragma once

#include <memory>

// The baseline of the physics benchmark: Bullet driven directly, with no engine
// around it, in the layout and with the settings of the benchmark's engine world
// (the same terrain, truck and trailer on the same hitch, car, held dummy truck,
// 300 static boxes and the parked bodies, solver iterations, sleeping thresholds,
// collision groups, the same per-tick vehicle inputs). Bench code only: the one
// place outside engine/physics that sees Bullet, to measure what the engine adds.
namespace raw_bullet {

class World {
 public:
  // `parked` bodies left to fall asleep, `extraCars` more driving cars.
  World(int extraCars, int parked);
  ~World();
  void step();                 // one 60 Hz tick, inputs first
  int asleep() const;          // parked bodies asleep
  double meanSpeedKmh() const;  // of the driven vehicles, now

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace raw_bullet
