#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/math/vec.h"
#include "engine/objects/component.h"
#include "engine/objects/object_ref.h"
#include "engine/routines/routine.h"

class GamePlayScript;
class fade_script;

namespace stages {
struct Action;
enum class Vehicle : uint8_t;
enum class PropList : uint8_t;
}

// The delivery component on both player vehicles. Each accepted arrival of its own
// vehicle at "DeliveryPoint" is counted in GameManager.Counter; the stage tables then
// say whether it stages the next leg (freeze, fade, 1 s of game time, the stage's
// actions) or completes the level.
class DeliveryPointScript : public engine::Component {
 public:
  static constexpr const char* kTypeName = "DeliveryPointScript";

  bool onetime = false;  // arrival taken: arrivals are ignored until a stage re-arms it
  engine::ComponentRef<GamePlayScript> gamePlayScript;
  engine::ComponentRef<fade_script> fadeProcess;
  // Props the stages after this vehicle's arrivals switch on and off.
  std::vector<engine::ObjectRef> cars;
  std::vector<engine::ObjectRef> scars;
  std::vector<engine::ObjectRef> helpers;

  void Start() override;
  void OnTriggerEnter(engine::Collider& other) override;

  // One arrival: accept, count, then stage or complete. Every entry starts one.
  engine::Routine DeliveryStageRoutine(engine::Collider& other);

  // Places the active object `name`: local position, then world rotation (degrees).
  void moveDeliveryPoint(std::string_view name, engine::Vec3 pos, engine::Vec3 rot);
  // The car / the truck becomes the driven vehicle; the HUD comes back.
  void active_car();
  void active_truck();
  // Level completion: win, unlock, panel slide, then an advert.
  void LevelDialogIn();
  // Unlocks the next level when the level won is the highest unlocked one (up to 8).
  void openLock();
  // Completion call of the panel slide.
  void showChart();
  engine::Routine ShowAd();

 private:
  static constexpr float kStageSeconds = 1;   // game time from the fade's start to the stage
  static constexpr float kPanelSeconds = 1;   // level-complete panel slide
  static constexpr float kAdDelaySeconds = 0.5f;  // real time after the slide

  void apply(const stages::Action& action);
  // The truck with its trailer, or the car, frozen (kinematic) or released.
  void setVehicleKinematic(stages::Vehicle which, bool kinematic);
  engine::GameObject& vehicle(stages::Vehicle which) const;
  std::vector<engine::ObjectRef>& list(stages::PropList which);
};
