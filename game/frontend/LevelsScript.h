#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/objects/component.h"
#include "engine/objects/object_ref.h"
#include "engine/math/vec.h"
#include "engine/packages/audio_source.h"

// Level selection: one page per level, paged by the "Left" and "Right" arrow
// buttons (switched off at the ends), a lock icon over every level above "Level".
// Each card shows the best time left on a win and 1-3 stars for it. Choosing the page shown stores it in "levelConditions", shows a loading panel,
// asks for an interstitial after 2 s and loads the gameplay scene after 4 s.
class LevelsScript : public engine::Component {
 public:
  static constexpr const char* kTypeName = "LevelsScript";
  static constexpr int kLevels = 8;

  engine::ObjectRef loadingMenu;          // loading panel when offline
  engine::ObjectRef loadingAd;            // loading panel when online
  std::vector<engine::ObjectRef> Levels;  // pages; index = level - 1
  std::vector<engine::ObjectRef> locks;   // lock icons; index = level - 1
  engine::ComponentRef<engine::AudioSource> click;
  bool btnLCheck = false;    // the left arrow is off
  bool btnRCheck = false;    // the right arrow is off
  int32_t rightCounter = 0;  // index of the page shown, 0..7

  void Start() override;
  // The back key (escape) held: back to the main menu.
  void Update() override;

  void leftBtnFunc();
  void rightBtnFunc();
  void btnLevel();
  engine::Routine AdCall();
  engine::Routine LoadLevel();

 private:
  // Entry i, or an empty reference (a MissingObject when used) past the end.
  static engine::ObjectRef entry(const std::vector<engine::ObjectRef>& list, int32_t i);
  // Each card's best time left, its stars, and its Play switched off while locked.
  void showRecords(int32_t unlocked);
  static constexpr float kUnearnedAlpha = 0.3f;  // a star not earned
  static constexpr engine::Color kEarnedStar{1, 0.8f, 0.2f, 1};
  // Press handling of the arrow button of that name.
  void setArrow(std::string_view name, bool on);
};
