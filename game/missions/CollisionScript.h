#pragma once

#include "engine/objects/component.h"
#include "engine/routines/routine.h"

// On a player vehicle: hitting anything tagged "gameover" ends the run. No once-only
// guard: every such contact runs the sequence again. From the contact:
//   1.0 s panel in, 1.5 s advert requested (real time), 2.0 s audio paused, time frozen.
class CollisionScript : public engine::Component {
 public:
  static constexpr const char* kTypeName = "CollisionScript";

  void OnCollisionEnter(const engine::Collision& collision) override;

  // Completion call of the panel slide.
  void showFinaleAd();
  engine::Routine ShowAd();
  // Pauses the audio and freezes the game after `seconds` of game time.
  engine::Routine TimeZero(float seconds);

 private:
  static constexpr float kPanelSeconds = 1.0f;
  static constexpr float kAdDelaySeconds = 0.5f;  // real time
  static constexpr float kFreezeSeconds = 2.0f;   // game time
};
