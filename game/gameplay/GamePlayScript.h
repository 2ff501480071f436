#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "engine/math/vec.h"
#include "engine/objects/component.h"
#include "engine/objects/object_ref.h"
#include "engine/packages/audio_source.h"
#include "engine/packages/ui.h"
#include "engine/tweens/easing.h"

namespace game::gameplay {
struct ControlMode;
}

// The controller of the gameplay scene, on the timer plate "TimerBg": sets the
// level up from the level table, runs the countdown and the driving HUD, and offers
// the pause menu, the scene commands and the control modes. Other parts find
// "TimerBg" and call ColorChangeToZero / ColorChangeToOne, or set `onetime`.
class GamePlayScript : public engine::Component {
 public:
  static constexpr const char* kTypeName = "GamePlayScript";

  bool onetime = false;                          // countdown halted (HUD hidden, fade running)
  std::vector<engine::ObjectRef> LPlay;          // per-level content; [k - 1] for level k
  std::vector<engine::ObjectRef> Player;         // [0] truck, [1] car
  std::vector<engine::ObjectRef> PlayerMap;      // minimap markers: [0] truck, [1] car
  std::vector<engine::ObjectRef> PCars;          // four extra-car groups
  engine::ObjectRef Map;                         // minimap display, shown with the HUD
  engine::ObjectRef loading;                     // loading panel, leaving offline
  engine::ObjectRef loadingAd;                   // loading panel, leaving online (advert follows)
  engine::ComponentRef<engine::TextMesh> timer;  // countdown text; from "Timer" at start
  engine::ComponentRef<engine::AudioSource> click;  // button click
  float Count = 10;                                 // s left; the level's limit once set up
  bool twotime = false;                             // time-over latch: the countdown ran out

  void Awake() override;
  void Start() override;
  // The countdown step.
  void Update() override;

  // Places the active object `name`: local position `pos`, world rotation `rot`
  // (Euler degrees).
  void moveDeliveryPoint(std::string_view name, engine::Vec3 pos, engine::Vec3 rot);

  // Hide the driving HUD and halt the countdown / show it and let it run.
  void ColorChangeToZero();
  void ColorChangeToOne();

  // The time-over panel has arrived: the advert follows.
  void showFinaleAd();
  engine::Routine TimeZero();
  engine::Routine ShowAd();

  // Scene commands.
  void btnPause();
  void btnResume();
  void btnMenu();
  void btnReplay();
  void btnNextLevel();
  engine::Routine AdCall();
  engine::Routine LoadLevel();

  // Control modes.
  void btnTilt();
  void btnTouch();
  void btnSteering();

 private:
  enum Hud : size_t { Gas, Brake, Wheel, Right, Left, HudImages };

  void applyLevel(int level);
  bool advertCovers();
  // Game seconds the world simulated this frame.
  float worldDelta();
  void timeOver();
  void setControls(float alpha);
  void moveHud(float y, float seconds, engine::Ease ease);
  void slidePauseMenu(float x, float seconds, bool showHudAfter);
  void chooseMode(const game::gameplay::ControlMode& mode);
  engine::GameObject& vehicle(size_t player);
  void setKinematic(size_t player, bool kinematic);

  // Scene objects found by name, once; found again if the one held has gone.
  engine::GameObject& named(engine::ObjectRef& held, std::string_view name);
  engine::UIImage& image(Hud which);

  std::array<engine::ComponentRef<engine::UIImage>, HudImages> images_;
  engine::ObjectRef pauseButton_, pauseMenu_, timeOverPanel_;
};
