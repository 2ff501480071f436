#pragma once

#include "engine/objects/component.h"
#include "engine/objects/object_ref.h"
#include "engine/routines/routine.h"

namespace engine {
class VehicleCamera;
class Terrain;
}

// On the map's terrain: a player's vehicle that leaves the map all the same (past
// the berm, off the grid, or fallen below the ground) ends the run the way water
// does, once per run and not after a win: 0.5 s panel in, 1.0 s advert requested
// (real time) and audio paused, time frozen.
class EdgeGameOver : public engine::Component {
 public:
  static constexpr const char* kTypeName = "EdgeGameOver";

  engine::ComponentRef<engine::VehicleCamera> cam;  // stops following the lost vehicle
  float below = 8;  // m under the ground that counts as fallen through

  void Start() override;
  void Update() override;

  // Completion call of the panel slide.
  void showFinaleAd();
  engine::Routine ShowAd();
  engine::Routine TimeZero(float seconds);

  bool fired() const { return fired_; }

 private:
  static constexpr float kPanelSeconds = 0.5f;
  static constexpr float kAdDelaySeconds = 0.5f;  // real time
  static constexpr float kFreezeSeconds = 1.0f;   // game time
  void end();
  engine::Terrain* terrain_ = nullptr;
  engine::ObjectRef vehicles_[2];
  bool fired_ = false;
};
