/*
 * Turns a vehicle's arrival at the delivery point into the next leg of the level or into its
 * completion. The trigger starts a coroutine that counts the arrival in GameManager, looks up the
 * stage for that count, freezes the vehicle, fades the screen and then applies the stage's actions
 * in order. Both vehicles carry this component and share the count, but each has its own guard and
 * prop lists. A guard stays set until an action re-arms it, so a stage must re-arm a vehicle that
 * has to arrive again.
 */
#include "game/missions/DeliveryPointScript.h"

#include "engine/core/engine.h"
#include "engine/packages/vehicles.h"
#include "engine/physics/bodies.h"
#include "engine/store/store.h"
#include "game/frontend/fade_script.h"
#include "game/gameplay/EndOfRun.h"
#include "game/gameplay/GamePlayScript.h"
#include "game/gameplay/GroundPlacement.h"
#include "game/missions/ListElement.h"
#include "game/missions/StageTables.h"
#include "engine/packages/audio_source.h"
#include "game/state/BestTimes.h"
#include "game/state/GameManager.h"
#include "game/state/keys.h"

namespace {

// Follow-camera settings of the driven vehicle.
constexpr float kCarCameraDistance = 7, kCarCameraHeight = 3;
constexpr float kTruckCameraDistance = 17, kTruckCameraHeight = 10;
constexpr int kLastLevel = stages::kLevelCount;

// The order of the controller's Player list: truck first, car second. PlayerMap is indexed the
// same way in active_car and active_truck.
size_t playerIndex(stages::Vehicle v) { return v == stages::Vehicle::Truck ? 0 : 1; }

}  // namespace

// Both vehicles begin armed, which is why a stage that brings in a vehicle for its first leg needs
// no Rearm action.
void DeliveryPointScript::Start() { onetime = false; }

void DeliveryPointScript::OnTriggerEnter(engine::Collider& other) {
  StartCoroutine(DeliveryStageRoutine(other));
}

engine::Routine DeliveryPointScript::DeliveryStageRoutine(engine::Collider& other) {
  GameManager& game = GameManager::Instance();
  // `other` is read only here, before the first wait.
  if (other.gameObject().name() != "DeliveryPoint" || onetime || game.gameover) co_return;
  // The count is shared by both vehicles and is the 1-based row in the level's arrivals. Counting
  // from 0 in level 1, the truck's arrival makes it 1, the car's first 2 and the car's second 3,
  // which completes the level.
  game.Counter += 1;
  onetime = true;
  gamePlayScript->ColorChangeToZero();

  const int level = engine::PlayerPrefs::GetInt(keys::kLevelConditions);
  const stages::Arrival* arrival = stages::findArrival(level, game.Counter);
  if (!arrival) co_return;  // no such stage: HUD stays hidden, countdown halted
  if (arrival->completes) {
    // The car is named outright instead of arrival->arriving. This fits the tables, where every
    // completing row belongs to the car.
    setVehicleKinematic(stages::Vehicle::Car, true);
    LevelDialogIn();
    co_return;
  }

  // Frozen before the fade so that the vehicle does not drive on during the wait. It stays frozen
  // until a Release action names it, so a vehicle set aside for a leg is held as well.
  setVehicleKinematic(arrival->arriving, true);
  fade_script& fade = *fadeProcess;
  fade.tranparancy = 0;
  fade.tranparancy1 = 1.0f;
  StartCoroutine(fade.fadeOut());
  co_await engine::WaitSeconds{kStageSeconds};  // the screen is covered by now

  // No wait separates the actions, so the whole stage is set up in one go, in table order.
  for (const stages::Action& action : arrival->actions) apply(action);
}

void DeliveryPointScript::apply(const stages::Action& action) {
  using stages::ActionKind;
  switch (action.kind) {
    case ActionKind::Move:
      moveDeliveryPoint(action.name, action.pos, action.rot);
      game::gameplay::setDownPlaced(engine(), engine().find(action.name));
      break;
    case ActionKind::Show:
    case ActionKind::Hide:
      game::missions::element(list(action.list), static_cast<size_t>(action.index))
          .SetActive(action.kind == ActionKind::Show);
      break;
    case ActionKind::Release:
      setVehicleKinematic(action.vehicle, false);
      break;
    case ActionKind::Rearm:
      // Clears the guard on the named vehicle's component, which may not be this one: in level 5
      // the car's arrival runs the stage that re-arms the truck.
      vehicle(action.vehicle).get<DeliveryPointScript>().onetime = false;
      break;
    // Both hand-over calls end by bringing back the HUD, so a stage with HandOver needs no
    // ShowHud.
    case ActionKind::HandOver:
      if (action.vehicle == stages::Vehicle::Car)
        active_car();
      else
        active_truck();
      break;
    case ActionKind::ShowHud:
      gamePlayScript->ColorChangeToOne();
      break;
  }
}

// PCars belongs to the controller and is the same list for both vehicles. The other three are this
// component's own, so one index can mean different props depending on which vehicle arrived.
std::vector<engine::ObjectRef>& DeliveryPointScript::list(stages::PropList which) {
  switch (which) {
    case stages::PropList::cars:
      return cars;
    case stages::PropList::scars:
      return scars;
    case stages::PropList::helpers:
      return helpers;
    case stages::PropList::PCars:
      break;
  }
  return gamePlayScript->PCars;
}

engine::GameObject& DeliveryPointScript::vehicle(stages::Vehicle which) const {
  return game::missions::element(gamePlayScript->Player, playerIndex(which));
}

void DeliveryPointScript::setVehicleKinematic(stages::Vehicle which, bool kinematic) {
  vehicle(which).get<engine::RigidBody>().setKinematic(kinematic);
  // The trailer is a separate body, so it has to be frozen and released together with the truck.
  if (which == stages::Vehicle::Truck)
    engine().find("Model_Trailer").get<engine::RigidBody>().setKinematic(kinematic);
}

void DeliveryPointScript::moveDeliveryPoint(std::string_view name, engine::Vec3 pos,
                                            engine::Vec3 rot) {
  engine().find(name).transform().setLocalPosition(pos);
  engine().find(name).transform().setEulerAngles(rot);
}

// Switches the flag, minimap and camera to the car but leaves physics alone: the stage has to
// release the car itself. It mirrors active_truck, so a change to one usually belongs in the other
// too.
void DeliveryPointScript::active_car() {
  GamePlayScript& play = *gamePlayScript;
  GameManager::Instance().carController = true;
  engine::GameObject& map = *play.Map;
  map.SetActive(false);
  map.SetActive(true);
  game::missions::element(play.PlayerMap, 0).get<engine::MinimapIcon>().visible = false;
  game::missions::element(play.PlayerMap, 1).get<engine::MinimapIcon>().visible = true;
  engine::GameObject& car = vehicle(stages::Vehicle::Car);
  engine().find("MapSystemRoot").get<engine::MinimapSystem>().target = &car;
  game::missions::element(play.PlayerMap, 1).SetActive(true);
  auto& camera = engine().find("MainVehicleCamera").get<engine::VehicleCamera>();
  camera.target = &car;
  camera.distance = kCarCameraDistance;
  camera.height = kCarCameraHeight;
  play.ColorChangeToOne();
}

// The same steps with the two icons swapped and the camera further off, at 17 and 10 instead of 7
// and 3.
void DeliveryPointScript::active_truck() {
  GamePlayScript& play = *gamePlayScript;
  GameManager::Instance().carController = false;
  engine::GameObject& map = *play.Map;
  map.SetActive(false);
  map.SetActive(true);
  game::missions::element(play.PlayerMap, 0).get<engine::MinimapIcon>().visible = true;
  game::missions::element(play.PlayerMap, 1).get<engine::MinimapIcon>().visible = false;
  engine::GameObject& truck = vehicle(stages::Vehicle::Truck);
  engine().find("MapSystemRoot").get<engine::MinimapSystem>().target = &truck;
  game::missions::element(play.PlayerMap, 0).SetActive(true);
  auto& camera = engine().find("MainVehicleCamera").get<engine::VehicleCamera>();
  camera.target = &truck;
  camera.distance = kTruckCameraDistance;
  camera.height = kTruckCameraHeight;
  play.ColorChangeToOne();
}

void DeliveryPointScript::LevelDialogIn() {
  GameManager& game = GameManager::Instance();
  // A run that is already lost cannot become a win: nothing is recorded or unlocked.
  if (game.gameover || game.timeover) return;
  engine().platform().setAudioPaused(true);
  // From here on EdgeGameOver stops checking, and a collision no longer brings up the crash panel.
  game.win = true;
  openLock();
  gamePlayScript->ColorChangeToZero();
  const int level = engine::PlayerPrefs::GetInt(keys::kLevelConditions);
  const bool finale = level == kLastLevel;
  engine::GameObject& panel = engine().find(finale ? "Win" : "LevelComplete");
  const float left = gamePlayScript->Count;
  // Recorded before the text is built, so that the best time read back below can take this run
  // into account.
  best_times::record(level, left);
  game::gameplay::tellOnPanel(engine(), panel,
                              "Time left " + game::gameplay::minutesSeconds(left) + ", best " +
                                  game::gameplay::minutesSeconds(best_times::timeLeft(level)));
  game::gameplay::slideOutcomePanel(engine(), panel, kPanelSeconds, gameObject(), "showChart");
  // Last: a scene without the sound still shows its panel.
  engine().find("WinSound").get<engine::AudioSource>().Play();
}

void DeliveryPointScript::openLock() {
  const int32_t played = engine::PlayerPrefs::GetInt(keys::kLevelConditions);
  const int32_t unlocked = engine::PlayerPrefs::GetInt(keys::kLevel);
  if (played != unlocked) return;  // a replay below the highest level unlocks nothing
  // With 3 played and 3 unlocked, 4 is stored. At the last level, or with a stored value below 1,
  // nothing is written.
  if (unlocked >= 1 && unlocked < kLastLevel)
    engine::PlayerPrefs::SetInt(keys::kLevel, unlocked + 1);
}

void DeliveryPointScript::showChart() { StartCoroutine(ShowAd()); }

engine::Routine DeliveryPointScript::ShowAd() {
  return game::gameplay::interstitialAfter(engine(), kAdDelaySeconds);
}
