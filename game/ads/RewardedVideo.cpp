/*
 * Loads a rewarded advert and writes its events to the log. The advert, its unit id and the
 * first-start flag are class statics, so the copy that loads and the copy that shows need not be
 * the same. Start passes the flag once and schedules CreateAndLoadRewardedAd by name, which fills
 * the static that ShowRewardedAd checks. Until that load finishes, a show request only logs that
 * the advert is not ready.
 */
#include "game/ads/RewardedVideo.h"

#include <array>

#include "engine/core/engine.h"

std::string RewardedVideo::AndroidRewardedVideoID = "sim-test-rewarded";
std::string RewardedVideo::RewardedInterstitialFinal;
std::string RewardedVideo::adUnitId;
std::shared_ptr<engine::RewardedAd> RewardedVideo::rewardedAd;
bool RewardedVideo::FirstTimeFlag = false;

namespace {

constexpr const char* kNotReady = "Rewarded ad is not ready yet";
constexpr const char* kLoaded = "RewardedAdLoaded event received";
constexpr const char* kOpening = "RewardedAdOpening event received";
constexpr const char* kFailedToShow = "RewardedAdFailedToShow event received with message: ";
constexpr const char* kClosed = "RewardedAdClosed event received";

// The reward line per scene kind, by ActiveScene value.
constexpr std::array<const char*, 4> kSuccessLines{"onSuccess: MM", "onSuccess: SS",
                                                   "onSuccess: LS", "onSuccess: GP"};

}  // namespace

void RewardedVideo::resetProcessState() {
  AndroidRewardedVideoID = "sim-test-rewarded";
  RewardedInterstitialFinal.clear();
  adUnitId.clear();
  rewardedAd.reset();
  FirstTimeFlag = false;
}

void RewardedVideo::Start() {
  if (FirstTimeFlag) return;
  FirstTimeFlag = true;
  // Copied here, so a unit id written after this Start does not reach the load.
  RewardedInterstitialFinal = AndroidRewardedVideoID;
  Invoke("CreateAndLoadRewardedAd", 1);
}

engine::AdRequest RewardedVideo::CreateAdRequest() const {
  return engine::AdRequest::Builder().addKeyword("game").build();
}

void RewardedVideo::CreateAndLoadRewardedAd() {
  engine::AdsSdk* ads = engine().ads();
  if (!ads) {
    engine().log().error("RewardedVideo: this build has no ads SDK");
    return;
  }
  adUnitId = RewardedInterstitialFinal;
  rewardedAd = ads->createRewarded(adUnitId);
  // The lambdas capture the engine pointer and a copy of the scene kind, not the component, so
  // they never read a destroyed one. A later change to activeScene does not alter their reward
  // line, while OnSuccess reads the current value.
  engine::Engine* e = &engine();
  const ActiveScene scene = activeScene;
  rewardedAd->onLoaded.add(this, [e] { e->log().info(kLoaded); });
  rewardedAd->onOpening.add(this, [e] { e->log().info(kOpening); });
  rewardedAd->onFailedToShow.add(
      this, [e](const engine::AdError& error) { e->log().info(kFailedToShow + error.message); });
  rewardedAd->onUserEarnedReward.add(this,
                                     [e, scene](const engine::Reward&) { logSuccess(*e, scene); });
  rewardedAd->onClosed.add(this, [e] { e->log().info(kClosed); });
  rewardedAd->load(CreateAdRequest());
}

void RewardedVideo::ShowRewardedAd() {
  if (rewardedAd && rewardedAd->isLoaded())
    rewardedAd->show();
  else
    engine().log().info(kNotReady);
}

void RewardedVideo::logSuccess(engine::Engine& e, ActiveScene scene) {
  const auto i = static_cast<size_t>(scene);
  // Gameplay is 3 and picks the last line; 4 or more logs nothing, and a negative value wraps to a
  // huge size_t and is dropped too.
  if (i < kSuccessLines.size()) e.log().info(kSuccessLines[i]);
}

void RewardedVideo::HandleRewardedAdLoaded() { engine().log().info(kLoaded); }
void RewardedVideo::HandleRewardedAdOpening() { engine().log().info(kOpening); }
void RewardedVideo::HandleRewardedAdFailedToShow(const engine::AdError& error) {
  engine().log().info(kFailedToShow + error.message);
}
void RewardedVideo::HandleRewardedAdClosed() { engine().log().info(kClosed); }
void RewardedVideo::OnSuccess(const engine::Reward&) { logSuccess(engine(), activeScene); }
