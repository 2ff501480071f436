/*
 * Refreshes the driving texts and pedal images from state that others own: the run flags in
 * GameManager, the halt flag and vehicle list of GamePlayScript, and the vehicle's controller.
 * Update marks the pause-menu modes, then decides whether the HUD is shown, and only after that
 * writes numbers, shades pedals and runs the instruction timer. It changes none of the state it
 * reads from them.
 */
#include "game/gameplay/DrivingHud.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "engine/ads/ads_sdk.h"
#include "engine/core/engine.h"
#include "engine/physics/vehicle_controller.h"
#include "game/gameplay/GamePlayScript.h"
#include "game/state/GameManager.h"

namespace {

// What each vehicle does on its leg: the truck hauls to the beam of light, the car
// parks inside the ring at its foot.
constexpr std::string_view kTruckTask = "Drive the truck to the beam";
constexpr std::string_view kCarTask = "Park the car in the ring";

// A held pedal darkens and sinks a little; the HUD's fades keep their own alpha.
constexpr float kPressedShade = 0.55f;
constexpr float kPressedScale = 0.88f;
// Pause-menu mode buttons: the mode on stands out, the others step back.
constexpr float kModeOffAlpha = 0.4f;

void shade(engine::UIImage* image, bool pressed) {
  if (!image) return;
  const float v = pressed ? kPressedShade : 1.0f;
  image->color.r = image->color.g = image->color.b = v;
  const float size = pressed ? kPressedScale : 1.0f;
  engine::Transform& t = image->gameObject().transform();
  if (t.localScale().x != size) t.setLocalScale({size, size, 1});
}

void markMode(engine::UIImage* image, bool on) {
  if (image) image->color = {1, 1, 1, on ? 1.0f : kModeOffAlpha};
}

void writeNumber(engine::TextMesh* text, int value, std::string_view unit) {
  if (!text) return;
  char buffer[24];
  // An int takes at most 11 characters, sign included, so the 12 offered suffice and leave at
  // least 12 of the 24 for the unit, which is copied without a bound check.
  char* p = std::to_chars(buffer, buffer + 12, value).ptr;
  for (char c : unit) *p++ = c;
  text->text.assign(buffer, p);
}

}  // namespace

void DrivingHud::showText(engine::TextMesh* text, bool on) {
  if (text && text->gameObject().activeSelf() != on) text->gameObject().SetActive(on);
}

void DrivingHud::Update() {
  const GameManager& gm = GameManager::Instance();
  // Done before the early returns: pausing sets onetime, which hides the HUD just when these
  // buttons are on view.
  markMode(tiltMode.get(), gm.tilt);
  markMode(touchMode.get(), gm.touch);
  markMode(steeringMode.get(), gm.steering);

  GamePlayScript* play = gamePlayScript.get();
  if (!play) return;
  const size_t driven = gm.carController ? 1 : 0;
  engine::GameObject* vehicle = driven < play->Player.size() ? play->Player[driven].get() : nullptr;
  const engine::AdsSdk* ads = engine().ads();
  const bool shown = !play->onetime && vehicle && !(ads && ads->fullScreenShowing());
  if (shown != shown_) {
    shown_ = shown;
    showText(distance.get(), shown);
    showText(speedometer.get(), shown);
  }
  if (!shown) {
    showText(instruction.get(), false);
    return;
  }

  auto* controls = vehicle->tryGet<engine::VehicleController>();
  if (controls) {
    writeNumber(speedometer.get(), static_cast<int>(std::lround(std::abs(controls->speed()))), " km/h");
    shade(gas.get(), controls->throttle > 0.05f);
    // Negative throttle counts as the brake pedal too: -0.3 shades brake and leaves gas bright.
    shade(brake.get(), controls->brake > 0.05f || controls->throttle < -0.05f);
  }
  if (engine::GameObject* target = deliveryPoint.get()) {
    const engine::Vec3 a = vehicle->transform().position(), b = target->transform().position();
    // Height is left out: 30 m along x and 40 m along z read "50 m" on any slope.
    writeNumber(distance.get(), static_cast<int>(std::lround(std::hypot(a.x - b.x, a.z - b.z))), " m");
  }

  // instructedLeg starts at -1, so Counter 0 already counts as a new leg on the first shown frame.
  // Hidden frames return earlier and use up none of the seconds.
  if (gm.Counter != instructedLeg) {
    instructedLeg = gm.Counter;
    instructionLeft = instructionSeconds;
    if (engine::TextMesh* text = instruction.get()) text->text = gm.carController ? kCarTask : kTruckTask;
  }
  if (instructionLeft > 0) instructionLeft -= engine().time().deltaTime();
  showText(instruction.get(), instructionLeft > 0);
}
