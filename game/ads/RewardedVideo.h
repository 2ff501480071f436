#pragma once

#include <memory>
#include <string>

#include "engine/ads/ads_sdk.h"
#include "engine/objects/component.h"

namespace engine {
class Engine;
}

// A stand-alone rewarded video: the first copy that starts in the process loads one
// rewarded advert 1 s later (straight through the SDK, beside the ad service); any
// copy can show it; the reward is one log line naming the scene kind of the copy
// that loaded it. A shown advert is used up for the rest of the process.
class RewardedVideo : public engine::Component {
 public:
  static constexpr const char* kTypeName = "RewardedVideo";

  enum class ActiveScene { MainMenu = 0, Selection = 1, Level = 2, Gameplay = 3 };

  ActiveScene activeScene = ActiveScene::MainMenu;

  // Class-wide, for the whole process.
  static std::string AndroidRewardedVideoID;     // the rewarded unit (a setting)
  static std::string RewardedInterstitialFinal;  // the unit chosen by the first copy
  static std::string adUnitId;                   // the unit of the current advert
  static std::shared_ptr<engine::RewardedAd> rewardedAd;
  static bool FirstTimeFlag;  // the first copy has started

  void Start() override;

  // Keyword "game" only: no consent extra.
  engine::AdRequest CreateAdRequest() const;
  void CreateAndLoadRewardedAd();
  void ShowRewardedAd();

  void HandleRewardedAdLoaded();
  void HandleRewardedAdOpening();
  void HandleRewardedAdFailedToShow(const engine::AdError& error);
  void HandleRewardedAdClosed();
  void OnSuccess(const engine::Reward& reward);

  static void resetProcessState();

 private:
  // The handlers only write log lines: they keep working, with the scene kind of
  // the copy that hooked them, after that copy has gone with its scene.
  static void logSuccess(engine::Engine& engine, ActiveScene scene);
};
