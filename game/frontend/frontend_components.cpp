/*
 * Tells the registry which frontend component types exist and which of their members can be
 * reached by a string name, and resets the static state that outlasts a single object. Each type
 * is added once, with its members chained onto that entry. The string and the member pointer are
 * separate: renaming a member in C++ leaves its registered name as it was until the string is
 * changed too.
 */
#include "game/frontend/frontend_components.h"

#include "engine/registry/registry.h"
#include "game/frontend/ArrowEffect.h"
#include "game/frontend/BgSoundController.h"
#include "game/frontend/BlinkEffect.h"
#include "game/frontend/ButtonEffect.h"
#include "game/frontend/DownArrowEffect.h"
#include "game/frontend/Drag.h"
#include "game/frontend/LeftArrowEffect.h"
#include "game/frontend/LevelsScript.h"
#include "game/frontend/LoopRotate.h"
#include "game/frontend/MainMenuEfftecs.h"
#include "game/frontend/MoveCam.h"
#include "game/frontend/Rotation.h"
#include "game/frontend/ScaleBtnEffect.h"
#include "game/frontend/ScrollScript.h"
#include "game/frontend/SlideEffect.h"
#include "game/frontend/bgScrollling.h"
#include "game/frontend/fade_script.h"

namespace game::frontend {

// Members that return engine::Routine are added with routine, plain void ones with method. A new
// component needs its include above and an entry here.
void registerComponents(engine::Registry& registry) {
  registry.add<fade_script>()
      .field("tranparancy", &fade_script::tranparancy)
      .field("tranparancy1", &fade_script::tranparancy1)
      .field("fadeImg", &fade_script::fadeImg)
      .field("gamePlayScript", &fade_script::gamePlayScript)
      .routine("fadeOut", &fade_script::fadeOut)
      .routine("fadeIn", &fade_script::fadeIn);

  // privacyPolicyAddress is not registered; it is reached through BtnSiteLink.
  registry.add<MainMenuEfftecs>()
      .field("policy", &MainMenuEfftecs::policy)
      .field("exit", &MainMenuEfftecs::exit)
      .field("click", &MainMenuEfftecs::click)
      .field("btnPress", &MainMenuEfftecs::btnPress)
      .field("privacyPolicyUrl", &MainMenuEfftecs::privacyPolicyUrl)
      .method("btnPlay", &MainMenuEfftecs::btnPlay)
      .method("btnRateUs", &MainMenuEfftecs::btnRateUs)
      .method("BtnPrivacyPolicy", &MainMenuEfftecs::BtnPrivacyPolicy)
      .method("BtnAccept", &MainMenuEfftecs::BtnAccept)
      .method("BtnSiteLink", &MainMenuEfftecs::BtnSiteLink)
      .method("btnYes", &MainMenuEfftecs::btnYes)
      .method("btnNo", &MainMenuEfftecs::btnNo);
  // AdCall and LoadLevel are registered besides being started directly by btnLevel.
  registry.add<LevelsScript>()
      .field("loadingMenu", &LevelsScript::loadingMenu)
      .field("loadingAd", &LevelsScript::loadingAd)
      .field("Levels", &LevelsScript::Levels)
      .field("locks", &LevelsScript::locks)
      .field("click", &LevelsScript::click)
      .field("btnLCheck", &LevelsScript::btnLCheck)
      .field("btnRCheck", &LevelsScript::btnRCheck)
      .field("rightCounter", &LevelsScript::rightCounter)
      .method("leftBtnFunc", &LevelsScript::leftBtnFunc)
      .method("rightBtnFunc", &LevelsScript::rightBtnFunc)
      .method("btnLevel", &LevelsScript::btnLevel)
      .routine("AdCall", &LevelsScript::AdCall)
      .routine("LoadLevel", &LevelsScript::LoadLevel);

  // Decorative motion and the music.
  registry.add<LoopRotate>();
  // Rotation keeps its angle and speed as constants in its Start, so there are no fields to list.
  registry.add<Rotation>();
  registry.add<ArrowEffect>();
  registry.add<LeftArrowEffect>();
  registry.add<DownArrowEffect>();
  registry.add<ButtonEffect>();
  registry.add<ScaleBtnEffect>();
  registry.add<BlinkEffect>()
      .field("time", &BlinkEffect::time)
      .routine("blinkEffect", &BlinkEffect::blinkEffect);
  registry.add<ScrollScript>()
      .field("speed", &ScrollScript::speed)
      .field("direction", &ScrollScript::direction);
  // material_ stays out, as it is a raw pointer that Start fills in.
  registry.add<bgScrollling>()
      .field("speed", &bgScrollling::speed)
      .field("savedOffset", &bgScrollling::savedOffset);
  // camParent and oldInputPosition are working state: Start overwrites the first, and pointer
  // input the second.
  registry.add<MoveCam>()
      .field("tumbleSensitivity", &MoveCam::tumbleSensitivity)
      .field("pivotPoint", &MoveCam::pivotPoint)
      .field("naturalMotion", &MoveCam::naturalMotion)
      .field("camParent", &MoveCam::camParent)
      .field("oldInputPosition", &MoveCam::oldInputPosition);
  // The three events are left out, so subscribers hook on from C++ through Event::add. The
  // handlers are listed so that they can be called by name.
  registry.add<Drag>()
      .field("offset", &Drag::offset)
      .method("OnMouseDown", &Drag::OnMouseDown)
      .method("OnMouseDrag", &Drag::OnMouseDrag)
      .method("OnMouseUp", &Drag::OnMouseUp);
  // slideEffect takes arguments and is not listed. rotateDone has to be a plain method without
  // arguments under exactly this name, because the tween request in SlideEffect.cpp gives it as a
  // string.
  registry.add<SlideEffect>()
      .field("angle", &SlideEffect::angle)
      .field("time", &SlideEffect::time)
      .field("speed", &SlideEffect::speed)
      .field("axis", &SlideEffect::axis)
      .method("rotateDone", &SlideEffect::rotateDone);
  registry.add<BgSoundController>();
}

// Both are static members and keep their values when the objects are gone. A session that stopped
// in the middle of a slide would otherwise leave isSlideEffectDone false for the next one.
void resetProcessState() {
  BgSoundController::instance = {};
  SlideEffect::isSlideEffectDone = true;
}

}  // namespace game::frontend
