#pragma once

#include "engine/objects/component.h"
#include "engine/objects/object_ref.h"
#include "engine/routines/routine.h"

namespace engine {
class VehicleCamera;
}

// On a water volume (a trigger): a player's vehicle driving in ends the run, unless
// the level is already won. No once-only guard. From the contact:
//   0.5 s panel in, 1.0 s advert requested (real time) and audio paused, time frozen.
class WaterGameOver : public engine::Component {
 public:
  static constexpr const char* kTypeName = "WaterGameOver";

  engine::ComponentRef<engine::VehicleCamera> cam;  // stops following the sinking vehicle

  void OnTriggerEnter(engine::Collider& other) override;

  // Completion call of the panel slide.
  void showFinaleAd();
  engine::Routine ShowAd();
  // Pauses the audio and freezes the game after `seconds` of game time.
  engine::Routine TimeZero(float seconds);

 private:
  static constexpr float kPanelSeconds = 0.5f;
  static constexpr float kAdDelaySeconds = 0.5f;  // real time
  static constexpr float kFreezeSeconds = 1.0f;   // game time
};
