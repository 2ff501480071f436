#include "game/frontend/LevelsScript.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/packages/ui.h"
#include "game/ads/MobAdsNetwork.h"
#include "game/state/keys.h"

using engine::PlayerPrefs;

engine::ObjectRef LevelsScript::entry(const std::vector<engine::ObjectRef>& list, int32_t i) {
  if (i < 0 || static_cast<size_t>(i) >= list.size()) return {};
  return list[static_cast<size_t>(i)];
}

void LevelsScript::setArrow(std::string_view name, bool on) {
  engine().find(name).get<engine::Button>().pressEnabled = on;
}

void LevelsScript::Start() {
  // Below 1 (never stored by the game: a damaged save) as on a first start, so level
  // 1 stays open and Play is never a dead end.
  if (PlayerPrefs::GetInt(keys::kLevel) < 1) PlayerPrefs::SetInt(keys::kLevel, 1);
  if (PlayerPrefs::GetInt(keys::kLevelConditions) < 1)
    PlayerPrefs::SetInt(keys::kLevelConditions, 1);

  // A stored level outside 1..8 (9 after the next-level command on level 8) leaves
  // the pages and arrows as the scene has them.
  const int32_t c = PlayerPrefs::GetInt(keys::kLevelConditions);
  if (c >= 1 && c <= kLevels) {
    rightCounter = c - 1;
    entry(Levels, c - 1)->SetActive(true);
    if (c > 1) entry(Levels, c - 2)->SetActive(false);
    if (c == kLevels) {
      setArrow("Right", false);
      btnRCheck = true;
    } else if (c == 1) {
      setArrow("Left", false);
      btnLCheck = true;
    }
  }

  // Only as many icons as there are: a damaged "Level" must not run on for ever.
  const int32_t unlocked =
      std::min<int32_t>(PlayerPrefs::GetInt(keys::kLevel), static_cast<int32_t>(locks.size()));
  for (int32_t i = 0; i < unlocked; ++i) entry(locks, i)->SetActive(false);
}

void LevelsScript::Update() {
  if (engine().input().getKey("escape")) engine().loadScene("0_MainMenu");
}

void LevelsScript::leftBtnFunc() {
  if (btnLCheck || rightCounter <= 0) return;
  click->Play();
  --rightCounter;
  entry(Levels, rightCounter)->SetActive(true);
  entry(Levels, rightCounter + 1)->SetActive(false);
  if (rightCounter == 0) {
    setArrow("Left", false);
    btnLCheck = true;
  }
  if (rightCounter < kLevels - 1) {
    setArrow("Right", true);
    btnRCheck = false;
  }
}

void LevelsScript::rightBtnFunc() {
  if (btnRCheck || rightCounter >= kLevels - 1) return;
  click->Play();
  ++rightCounter;
  entry(Levels, rightCounter)->SetActive(true);
  entry(Levels, rightCounter - 1)->SetActive(false);
  if (rightCounter == kLevels - 1) {
    setArrow("Right", false);
    btnRCheck = true;
  }
  if (rightCounter > 0) {
    setArrow("Left", true);
    btnLCheck = false;
  }
}

void LevelsScript::btnLevel() {
  if (rightCounter >= PlayerPrefs::GetInt(keys::kLevel)) return;  // locked
  click->Play();
  PlayerPrefs::SetInt(keys::kLevelConditions, rightCounter + 1);
  if (engine().platform().reachability() != engine::Reachability::NotReachable)
    loadingAd->SetActive(true);
  else
    loadingMenu->SetActive(true);
  StartCoroutine(AdCall());
  StartCoroutine(LoadLevel());
}

engine::Routine LevelsScript::AdCall() {
  co_await engine::WaitSeconds{2};
  MobAdsNetwork::instance->ShowInterstitial();
}

engine::Routine LevelsScript::LoadLevel() {
  co_await engine::WaitSeconds{4};
  engine().loadSceneAsync("2_GamePlay");
}
