#pragma once

#include <functional>
#include <vector>

#include "engine/physics/bodies.h"

namespace engine {

class Engine;

// The physics world: steps at a fixed rate inside the frame and reports trigger and
// collision entries, after the step, to the components on both sides. Until a
// simulation backs it, bodies hold where they are placed and entries come only from
// report calls (scripted sessions inject them this way).
class Physics {
 public:
  static constexpr float kFixedStep = 1.0f / 60.0f;
  static constexpr int kMaxStepsPerFrame = 5;

  explicit Physics(Engine& engine) : engine_(engine) {}

  void add(RigidBody& body);
  void remove(RigidBody& body);
  void add(Collider& collider);
  void remove(Collider& collider);
  void kinematicChanged(RigidBody& body);

  // Step 2 of the frame: runs the fixed steps that `gameDelta` covers, then the
  // entry events.
  void step(float gameDelta);
  int stepsTaken() const { return steps_; }

  // `entering` came into the trigger volume `trigger`: the trigger's object and the
  // entering collider's object (and its rigid body's object) are told, each of the
  // collider on the other side.
  void reportTriggerEnter(Collider& entering, Collider& trigger);
  // A new solid contact between `a` and `b`: both sides are told.
  void reportCollision(Collider& a, Collider& b);

 private:
  Engine& engine_;
  std::vector<RigidBody*> bodies_;
  std::vector<Collider*> colliders_;
  double accumulator_ = 0;
  int steps_ = 0;
};

}  // namespace engine
