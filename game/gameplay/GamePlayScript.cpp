#include "game/gameplay/GamePlayScript.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

#include "engine/ads/ads_sdk.h"
#include "engine/core/engine.h"
#include "engine/packages/vehicles.h"
#include "engine/physics/bodies.h"
#include "engine/physics/physics.h"
#include "engine/store/store.h"
#include "engine/tweens/tween.h"
#include "game/gameplay/EndOfRun.h"
#include "game/gameplay/GroundPlacement.h"
#include "game/gameplay/LevelTable.h"
#include "game/state/GameManager.h"
#include "game/state/keys.h"

using engine::Ease;
using engine::GameObject;
using engine::ObjectRef;
using engine::TweenRequest;

namespace game::gameplay {

// A steering mode of the pause menu: the game flags it sets and the two vehicle
// controller settings it gives both vehicles.
struct ControlMode {
  bool tilt, touch, steering;
  bool steerByTilt, steeringWheelControl;
};

}  // namespace game::gameplay

namespace {

using game::gameplay::ControlMode;

constexpr ControlMode kTiltMode{true, false, false, true, false};
constexpr ControlMode kTouchMode{false, true, false, false, false};
constexpr ControlMode kSteeringMode{false, false, true, false, true};

constexpr std::array<std::string_view, 5> kHudImageNames{"Gas", "Brake", "Steering Wheel", "Right",
                                                         "Left"};

constexpr float kHudShownY = 2.5f;    // world height the HUD camera frames
constexpr float kHudHiddenY = 15.0f;  // above the screen
constexpr float kPauseMenuShownX = 0;
constexpr float kPauseMenuHiddenX = -25;

// An element of a scene list; an empty reference (whose use is reported as a
// missing object) when the list is too short.
const ObjectRef& element(const std::vector<ObjectRef>& list, size_t i) {
  static const ObjectRef kNone;
  return i < list.size() ? list[i] : kNone;
}

// Whole number below `v`, kept inside int so that a wild scene value cannot
// overflow the conversion.
int floorToInt(double v) {
  if (std::isnan(v)) return 0;
  v = std::floor(v);
  if (v <= INT_MIN) return INT_MIN;
  if (v >= INT_MAX) return INT_MAX;
  return static_cast<int>(v);
}

// "{0:00}": at least two digits, zero-padded, the sign before them.
char* twoDigits(char* p, char* end, int v) {
  long long n = v;
  if (n < 0) {
    *p++ = '-';
    n = -n;
  }
  if (n < 10) *p++ = '0';
  return std::to_chars(p, end, n).ptr;
}

}  // namespace

// ---- creation and set-up ----

void GamePlayScript::Awake() { engine().destroy(engine().find("AudioSource")); }

void GamePlayScript::Start() {
  engine::Engine& e = engine();
  e.time().setTimeScale(1);
  e.platform().setAudioPaused(false);

  GameManager& gm = GameManager::Instance();
  gm.Counter = 0;
  gm.gameover = false;
  gm.win = false;
  gm.timeover = false;
  gm.carController = false;

  twotime = false;
  onetime = true;
  timer = &e.find("Timer").get<engine::TextMesh>();
  // Still with the previous run's mode flags: the wheel is set only after.
  ColorChangeToOne();
  gm.steering = true;
  // Clicks stay audible while the game audio is paused.
  click->ignoreListenerPause = true;

  const int level = engine::PlayerPrefs::GetInt(keys::kLevelConditions);
  applyLevel(level);

  const game::gameplay::CameraRule& rule = game::gameplay::cameraRule(level);
  if (rule.releaseTrailer) e.find("Model_Trailer").get<engine::RigidBody>().setKinematic(false);
  auto& camera = e.find("MainVehicleCamera").get<engine::VehicleCamera>();
  camera.target = element(Player, static_cast<size_t>(rule.target));
  camera.distance = rule.distance;
  camera.height = rule.height;
}

void GamePlayScript::applyLevel(int level) {
  const game::gameplay::LevelRow* row = game::gameplay::levelRow(level);
  if (!row) return;
  Count = row->timeLimit;
  for (size_t i = 0; i < row->placementCount; ++i) {
    const game::gameplay::Placement& p = row->placements[i];
    moveDeliveryPoint(p.object, p.position, p.rotation);
    game::gameplay::setDownPlaced(engine(), engine().find(p.object));
  }
  element(LPlay, static_cast<size_t>(level - 1))->SetActive(true);
  const auto driven = static_cast<size_t>(row->driven);
  setKinematic(driven, false);
  GameObject& marker = *element(PlayerMap, driven);
  marker.SetActive(true);
  engine().find("MapSystemRoot").get<engine::MinimapSystem>().target = &marker;
  for (size_t i = 0; i < row->extraCars.size(); ++i)
    if (row->extraCars[i]) element(PCars, i)->SetActive(true);
  if (row->driven == game::gameplay::Vehicle::Car) GameManager::Instance().carController = true;
}

void GamePlayScript::moveDeliveryPoint(std::string_view name, engine::Vec3 pos, engine::Vec3 rot) {
  engine::Transform& t = engine().find(name).transform();
  t.setLocalPosition(pos);
  t.setEulerAngles(rot);
}

// ---- driving HUD ----

GameObject& GamePlayScript::named(ObjectRef& held, std::string_view name) {
  if (GameObject* o = held.get()) return *o;
  GameObject& found = engine().find(name);
  held = &found;
  return found;
}

engine::UIImage& GamePlayScript::image(Hud which) {
  auto& held = images_[which];
  if (engine::UIImage* i = held.get()) return *i;
  auto& found = engine().find(kHudImageNames[which]).get<engine::UIImage>();
  held = &found;
  return found;
}

void GamePlayScript::setControls(float alpha) {
  const engine::Color c{1, 1, 1, alpha};
  image(Gas).color = c;
  image(Brake).color = c;
  const GameManager& gm = GameManager::Instance();
  if (gm.steering) {
    image(Wheel).color = c;
  } else if (gm.touch) {
    image(Right).color = c;
    image(Left).color = c;
  }
}

void GamePlayScript::moveHud(float y, float seconds, Ease ease) {
  // The latest request wins: a hide still elastic-bouncing must not carry the plate
  // back off screen after a show has finished.
  engine::Tweens& tweens = engine().tweens();
  GameObject& plate = gameObject();
  tweens.cancel(plate);
  tweens.start(TweenRequest::move(plate).y(y).world().seconds(seconds).ease(ease));
  GameObject& pause = named(pauseButton_, "Pause");
  tweens.cancel(pause);
  tweens.start(TweenRequest::move(pause).y(y).world().seconds(seconds).ease(ease));
}

void GamePlayScript::ColorChangeToZero() {
  onetime = true;
  Map->SetActive(false);
  setControls(0);
  moveHud(kHudHiddenY, 1.0f, Ease::OutElastic);
}

void GamePlayScript::ColorChangeToOne() {
  onetime = false;
  Map->SetActive(true);
  setControls(1);
  moveHud(kHudShownY, 0.6f, Ease::Linear);
}

// ---- countdown ----

bool GamePlayScript::advertCovers() {
  const engine::AdsSdk* ads = engine().ads();
  return ads && ads->fullScreenShowing();
}

float GamePlayScript::worldDelta() {
  // After a slow frame the physics catches up at most this far and drops the rest:
  // the countdown drops it too, so a slow machine gets the same time for the drive.
  constexpr float kMostSimulated = engine::Physics::kMaxStepsPerFrame * engine::Physics::kFixedStep;
  return std::min(engine().time().deltaTime(), kMostSimulated);
}

void GamePlayScript::Update() {
  if (Count < 1.0f && !twotime) timeOver();
  if (onetime) return;
  // A full-screen advert pauses the game on a phone; the clock stands still under it.
  if (!advertCovers()) Count -= worldDelta();
  // Reported once at start when "Timer" was missing; no error line every frame.
  engine::TextMesh* text = timer.get();
  if (!text) return;
  char buffer[32];
  char* end = buffer + sizeof buffer;
  char* p = twoDigits(buffer, end, floorToInt(Count / 60.0f));
  *p++ = ':';
  p = twoDigits(p, end, floorToInt(std::fmod(Count, 60.0f)));
  text->text.assign(buffer, p);
}

void GamePlayScript::timeOver() {
  GameManager& gm = GameManager::Instance();
  gm.timeover = true;
  engine().platform().setAudioPaused(true);
  // Latched and the freeze started before the panel is looked up, so that a scene
  // missing a panel or a HUD part still runs the time-over once and still freezes.
  onetime = true;
  twotime = true;
  StartCoroutine(TimeZero());
  if (gm.gameover || gm.win) return;
  ColorChangeToZero();
  GameObject& panel = named(timeOverPanel_, "TimeOver");
  game::gameplay::tellWhy(engine(), panel, game::gameplay::RunEnd::TimeOver);
  game::gameplay::slideOutcomePanel(engine(), panel, 1, gameObject(), "showFinaleAd");
}

// The audio was paused at the time-over itself.
engine::Routine GamePlayScript::TimeZero() {
  return game::gameplay::freezeAfter(engine(), 1, false);
}

void GamePlayScript::showFinaleAd() { StartCoroutine(ShowAd()); }

engine::Routine GamePlayScript::ShowAd() {
  return game::gameplay::interstitialAfter(engine(), 0.5f);
}

// ---- pause menu and scene commands ----

GameObject& GamePlayScript::vehicle(size_t player) { return *element(Player, player); }

void GamePlayScript::setKinematic(size_t player, bool kinematic) {
  vehicle(player).get<engine::RigidBody>().setKinematic(kinematic);
}

void GamePlayScript::slidePauseMenu(float x, float seconds, bool showHudAfter) {
  GameObject& menu = named(pauseMenu_, "Pause_menu");
  engine::Tweens& tweens = engine().tweens();
  // A slide the other way still under way must not end after this one (nor show
  // the HUD of a menu that is opening again).
  tweens.cancel(menu);
  TweenRequest slide = TweenRequest::move(menu).x(x).y(0).local().seconds(seconds);
  slide.ease(Ease::Linear);
  if (showHudAfter) slide.onComplete(gameObject(), "ColorChangeToOne");
  tweens.start(slide);
}

void GamePlayScript::btnPause() {
  click->Play();
  engine().platform().setAudioPaused(true);
  setKinematic(0, true);
  setKinematic(1, true);
  const GameManager& gm = GameManager::Instance();
  if (gm.gameover || gm.timeover || gm.win) return;
  ColorChangeToZero();
  slidePauseMenu(kPauseMenuShownX, 1.0f, false);
}

void GamePlayScript::btnResume() {
  click->Play();
  engine().platform().setAudioPaused(false);
  setKinematic(GameManager::Instance().carController ? 1 : 0, false);
  slidePauseMenu(kPauseMenuHiddenX, 0.7f, true);
}

void GamePlayScript::btnMenu() {
  engine::Engine& e = engine();
  e.time().setTimeScale(1);
  click->Play();
  const bool online = e.platform().reachability() != engine::Reachability::NotReachable;
  (online ? loadingAd : loading)->SetActive(true);
  StartCoroutine(AdCall());
  StartCoroutine(LoadLevel());
}

// Both waits count real time: with the time scale just set to 1 that is the same
// clock, but a crash or time-over freeze still pending (the panel's buttons work
// before it falls) must not strand the player on the loading panel.
engine::Routine GamePlayScript::AdCall() { return game::gameplay::interstitialAfter(engine(), 2); }

engine::Routine GamePlayScript::LoadLevel() {
  co_await engine::WaitRealSeconds{4};
  // The main menu starts unfrozen even if such a freeze fell meanwhile.
  engine().time().setTimeScale(1);
  engine().loadSceneAsync("0_MainMenu");
}

void GamePlayScript::btnReplay() {
  engine::Engine& e = engine();
  e.time().setTimeScale(1);
  e.platform().setAudioPaused(false);
  click->Play();
  e.loadScene(e.sceneIndex());
}

void GamePlayScript::btnNextLevel() {
  engine().time().setTimeScale(1);
  click->Play();
  const int32_t level = engine::PlayerPrefs::GetInt(keys::kLevelConditions);
  // No upper bound (level selection shows no page past the last); only kept from
  // overflowing.
  engine::PlayerPrefs::SetInt(keys::kLevelConditions, level == INT32_MAX ? level : level + 1);
  engine().loadSceneAsync("1_Levels");
}

// ---- control modes ----

void GamePlayScript::chooseMode(const ControlMode& mode) {
  click->Play();
  engine().platform().setAudioPaused(false);
  GameManager& gm = GameManager::Instance();
  gm.tilt = mode.tilt;
  gm.touch = mode.touch;
  gm.steering = mode.steering;
  for (size_t i = 0; i < 2; ++i) {
    GameObject& v = vehicle(i);
    auto& controller = v.get<engine::VehicleController>();
    controller.steerByTilt = mode.steerByTilt;
    controller.steeringWheelControl = mode.steeringWheelControl;
    v.get<engine::RigidBody>().setKinematic(false);
  }
  slidePauseMenu(kPauseMenuHiddenX, 0.7f, true);
}

void GamePlayScript::btnTilt() { chooseMode(kTiltMode); }
void GamePlayScript::btnTouch() { chooseMode(kTouchMode); }
void GamePlayScript::btnSteering() { chooseMode(kSteeringMode); }
