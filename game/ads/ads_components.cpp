/*
 * Binds the two ad components to the engine's registry, pairing text names with fields, methods
 * and a routine so that scene data and calls by name can reach them. The component classes hold
 * the behaviour; the code here only maps to it. resetProcessState clears the class-wide state of
 * both, which destroying the components would leave behind.
 */
#include "game/ads/ads_components.h"

#include "engine/registry/registry.h"
#include "game/ads/MobAdsNetwork.h"
#include "game/ads/RewardedVideo.h"

namespace game::ads {

void registerComponents(engine::Registry& registry) {
  using M = MobAdsNetwork;
  // LoadInterstitial and ShowRewardedAd are overloaded, so the casts pick the forms without
  // arguments; a bare member pointer would be ambiguous.
  registry.add<MobAdsNetwork>()
      .field("statusOfBanner", &M::statusOfBanner)
      .field("BannerID", &M::BannerID)
      .field("RewardedVideoId", &M::RewardedVideoId)
      .field("PackageName", &M::PackageName)
      .field("InterstitialIds", &M::InterstitialIds)
      .field("interstitialCounter", &M::interstitialCounter)
      .field("initialized", &M::initialized)
      .field("initializedCalled", &M::initializedCalled)
      .field("bannerUsed", &M::bannerUsed)
      .field("intersitialUsed", &M::intersitialUsed)
      .field("rewardedAdUsed", &M::rewardedAdUsed)
      // Class-wide, shown in dumps only.
      .field("isBannerCreated", nullptr,
             [](const M&) { return nlohmann::json(M::isBannerCreated); })
      .method("InitializeAds", &M::InitializeAds)
      .routine("InitializeWithTimeDelay", &M::InitializeWithTimeDelay)
      .method("RequestBanner", &M::RequestBanner)
      .method("ShowBanner", &M::ShowBanner)
      .method("HideBanner", &M::HideBanner)
      .method("LoadInterstitial", static_cast<void (M::*)()>(&M::LoadInterstitial))
      .method("ShowInterstitial", &M::ShowInterstitial)
      .method("CreateAndLoadRewardedAd", &M::CreateAndLoadRewardedAd)
      .method("ShowRewardedAd", static_cast<void (M::*)()>(&M::ShowRewardedAd))
      .method("RemoveRewardedEvents", &M::RemoveRewardedEvents)
      .method("RateUs", &M::RateUs);

  using R = RewardedVideo;
  registry.add<RewardedVideo>()
      .field("activeScene", &R::activeScene)
      // Class-wide setting: the scene can name the rewarded unit.
      .field(
          "AndroidRewardedVideoID",
          [](R&, const nlohmann::json& j, const engine::FieldReadContext&) {
            // The target is static, so with several copies the last one read wins. It has to be
            // written before the first copy's Start, which takes the value for the load. A JSON
            // value that is not a string makes get throw.
            R::AndroidRewardedVideoID = j.get<std::string>();
          },
          [](const R&) { return nlohmann::json(R::AndroidRewardedVideoID); })
      .method("CreateAndLoadRewardedAd", &R::CreateAndLoadRewardedAd)
      .method("ShowRewardedAd", &R::ShowRewardedAd);
}

void resetProcessState() {
  MobAdsNetwork::resetProcessState();
  RewardedVideo::resetProcessState();
}

}  // namespace game::ads
