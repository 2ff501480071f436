/*
 * Binds string names to the members of two gameplay components in the engine's registry, so that
 * code holding only a name can reach them. Data members go in through field, ordinary calls
 * through method, and functions that return a coroutine through routine. The path is one-way: a
 * caller passes in its registry, and the two chains below fill it.
 */
#include "game/gameplay/gameplay_components.h"

#include "engine/registry/registry.h"
#include "game/gameplay/DrivingHud.h"
#include "game/gameplay/GamePlayScript.h"

namespace game::gameplay {

// Each call in the chain works on what the add call returned, so a member belongs to the component
// that opened its chain. The string and the member pointer are separate: renaming the member stops
// the build at the pointer, but a string left behind goes on compiling with the old name.
void registerComponents(engine::Registry& registry) {
  registry.add<GamePlayScript>()
      .field("onetime", &GamePlayScript::onetime)
      .field("LPlay", &GamePlayScript::LPlay)
      .field("Player", &GamePlayScript::Player)
      .field("PlayerMap", &GamePlayScript::PlayerMap)
      .field("PCars", &GamePlayScript::PCars)
      .field("Map", &GamePlayScript::Map)
      .field("loading", &GamePlayScript::loading)
      .field("loadingAd", &GamePlayScript::loadingAd)
      .field("timer", &GamePlayScript::timer)
      .field("click", &GamePlayScript::click)
      .field("Count", &GamePlayScript::Count)
      .field("twotime", &GamePlayScript::twotime)
      .method("ColorChangeToZero", &GamePlayScript::ColorChangeToZero)
      .method("ColorChangeToOne", &GamePlayScript::ColorChangeToOne)
      .method("showFinaleAd", &GamePlayScript::showFinaleAd)
      .routine("TimeZero", &GamePlayScript::TimeZero)
      .routine("ShowAd", &GamePlayScript::ShowAd)
      .method("btnPause", &GamePlayScript::btnPause)
      .method("btnResume", &GamePlayScript::btnResume)
      .method("btnMenu", &GamePlayScript::btnMenu)
      .method("btnReplay", &GamePlayScript::btnReplay)
      .method("btnNextLevel", &GamePlayScript::btnNextLevel)
      .routine("AdCall", &GamePlayScript::AdCall)
      .routine("LoadLevel", &GamePlayScript::LoadLevel)
      .method("btnTilt", &GamePlayScript::btnTilt)
      .method("btnTouch", &GamePlayScript::btnTouch)
      .method("btnSteering", &GamePlayScript::btnSteering);
  // The HUD gets fields only, so none of its methods can be reached by name through this
  // registration.
  registry.add<DrivingHud>()
      .field("gamePlayScript", &DrivingHud::gamePlayScript)
      .field("deliveryPoint", &DrivingHud::deliveryPoint)
      .field("instruction", &DrivingHud::instruction)
      .field("distance", &DrivingHud::distance)
      .field("speedometer", &DrivingHud::speedometer)
      .field("gas", &DrivingHud::gas)
      .field("brake", &DrivingHud::brake)
      .field("tiltMode", &DrivingHud::tiltMode)
      .field("touchMode", &DrivingHud::touchMode)
      .field("steeringMode", &DrivingHud::steeringMode)
      .field("instructionSeconds", &DrivingHud::instructionSeconds)
      .field("instructionLeft", &DrivingHud::instructionLeft)
      .field("instructedLeg", &DrivingHud::instructedLeg);
}

// The controller keeps no class-wide state.
void resetProcessState() {}

}  // namespace game::gameplay
