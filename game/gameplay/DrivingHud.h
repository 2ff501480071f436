#pragma once

#include <cstdint>

#include "engine/objects/component.h"
#include "engine/objects/object_ref.h"
#include "engine/packages/ui.h"

class GamePlayScript;

// What the driving HUD tells the player beside the countdown: what to do on this
// leg (a few seconds after each start and hand-over, at the top, off the road), how
// far the delivery point is (under the minimap, whose arrow points to it), how fast
// the vehicle goes, which pedals are held, and in the pause menu which steering mode
// is on. Shown only while the HUD is (never over a fade or a panel).
class DrivingHud : public engine::Component {
 public:
  static constexpr const char* kTypeName = "DrivingHud";

  engine::ComponentRef<GamePlayScript> gamePlayScript;
  engine::ObjectRef deliveryPoint;
  engine::ComponentRef<engine::TextMesh> instruction;  // "Drive the truck to the beam"
  engine::ComponentRef<engine::TextMesh> distance;     // "250 m"
  engine::ComponentRef<engine::TextMesh> speedometer;  // "52 km/h"
  engine::ComponentRef<engine::UIImage> gas, brake;
  engine::ComponentRef<engine::UIImage> tiltMode, touchMode, steeringMode;
  float instructionSeconds = 4;  // s the line stays after a start or a hand-over
  float instructionLeft = 0;     // s it still shows
  int32_t instructedLeg = -1;    // the leg (arrivals so far) last told

  void Update() override;

 private:
  void showText(engine::TextMesh* text, bool on);
  bool shown_ = true;
};
