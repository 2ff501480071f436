/*
 * Start repairs the stored progress, picks the page to show and fills in the cards; from then on
 * the arrow handlers move rightCounter one page at a time. btnLevel stores the page shown as the
 * chosen level and starts two routines with separate waits. rightCounter counts from 0, while
 * stored levels and the names of the cards' children count from 1. btnLCheck and btnRCheck go with
 * the arrows' pressEnabled, so code that switches an arrow must change both.
 */
#include "game/frontend/LevelsScript.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/packages/ui.h"
#include "game/ads/MobAdsNetwork.h"
#include "game/gameplay/EndOfRun.h"
#include "game/gameplay/LevelTable.h"
#include "game/state/BestTimes.h"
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
  // The page to open gets the same floor of 1, so a first start shows page 1 with the left arrow
  // off.
  if (PlayerPrefs::GetInt(keys::kLevelConditions) < 1)
    PlayerPrefs::SetInt(keys::kLevelConditions, 1);

  // A stored level outside 1..8 (9 after the next-level command on level 8) leaves
  // the pages and arrows as the scene has them.
  const int32_t c = PlayerPrefs::GetInt(keys::kLevelConditions);
  if (c >= 1 && c <= kLevels) {
    // With c = 3, page index 2 is switched on and index 1 off, and both arrows stay as they are.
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
  // Icon i belongs to level i + 1: a stored level of 3 hides icons 0 to 2.
  for (int32_t i = 0; i < unlocked; ++i) entry(locks, i)->SetActive(false);
  showRecords(unlocked);
}

// Children are looked up by name on each card, and a card or child that is not there is skipped,
// so pages may differ in what they carry.
void LevelsScript::showRecords(int32_t unlocked) {
  for (size_t i = 0; i < Levels.size(); ++i) {
    engine::GameObject* card = Levels[i].get();
    if (!card) continue;
    const int level = static_cast<int>(i) + 1;
    // A locked card's Play is switched off (the screens draw it dimmed).
    if (engine::GameObject* play = card->findChild("PlayLevel" + std::to_string(level)))
      if (auto* button = play->tryGet<engine::Button>()) button->pressEnabled = level <= unlocked;
    const float best = best_times::timeLeft(level);
    const game::gameplay::LevelRow* row = game::gameplay::levelRow(level);
    // A level without a row in the table has no time limit to rate against and gets 0 stars.
    const int stars = row ? best_times::stars(best, row->timeLimit) : 0;
    if (engine::GameObject* line = card->findChild("Best"))
      if (auto* text = line->tryGet<engine::TextMesh>())
        text->text = level > unlocked ? "Locked"
                     : best > 0       ? "Best: " + game::gameplay::minutesSeconds(best) + " left"
                                      : "Not won yet";
    for (int s = 1; s <= 3; ++s) {
      engine::GameObject* star = card->findChild("Star" + std::to_string(s));
      if (!star) continue;
      // With no stars all three are hidden; with 2, all three show, the first two gold and the
      // third white at 0.3 alpha.
      star->SetActive(stars > 0);
      if (auto* sprite = star->tryGet<engine::Sprite>())
        sprite->color = s <= stars ? kEarnedStar : engine::Color{1, 1, 1, kUnearnedAlpha};
    }
  }
}

void LevelsScript::Update() {
  if (engine().input().getKey("escape")) engine().loadScene("0_MainMenu");
}

void LevelsScript::leftBtnFunc() {
  // The counter test holds even when Start left the flag alone, as it does for a stored level
  // outside 1..8, and keeps the index from dropping below 0.
  if (btnLCheck || rightCounter <= 0) return;
  click->Play();
  --rightCounter;
  entry(Levels, rightCounter)->SetActive(true);
  // The counter has already moved, so the page just left is one above it.
  entry(Levels, rightCounter + 1)->SetActive(false);
  if (rightCounter == 0) {
    setArrow("Left", false);
    btnLCheck = true;
  }
  // A step left from the last page, 7 to 6, makes the right arrow usable again.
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
  // Zero-based page against one-based level: with level 3 stored, pages 0 to 2 pass and page 3 is
  // refused.
  if (rightCounter >= PlayerPrefs::GetInt(keys::kLevel)) return;  // locked
  click->Play();
  PlayerPrefs::SetInt(keys::kLevelConditions, rightCounter + 1);
  if (engine().platform().reachability() != engine::Reachability::NotReachable)
    loadingAd->SetActive(true);
  else
    loadingMenu->SetActive(true);
  // Both routines are started here and wait on their own, so the scene load does not depend on the
  // ad request.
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
