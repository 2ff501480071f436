#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ads/ads_sdk.h"
#include "engine/objects/component.h"
#include "engine/objects/game_object.h"

enum class BannerStatus { Show = 0, Hide = 1 };
// Declared beside the service; the banner is always placed at the top.
enum class AMPosition { Top = 0, Bottom = 1 };

// The game's advertising service and store link, on an object of the main menu.
// The first copy becomes the service for the whole process and survives scene
// loads; later copies destroy their object at once. Others call it through
// `instance`:
//
//   MobAdsNetwork::instance->ShowInterstitial();
//
// `instance` is a reference that knows when the service is gone: without one (a
// session started straight in the gameplay scene) the call is one error line in the
// log, never a crash.
class MobAdsNetwork : public engine::Component {
 public:
  static constexpr const char* kTypeName = "MobAdsNetwork";

  // Settings (from the scene) and state, in declaration order.
  BannerStatus statusOfBanner = BannerStatus::Show;  // the banner visibility last asked for
  std::string BannerID = "sim-test-banner";
  std::string RewardedVideoId = "sim-test-rewarded";
  std::string PackageName;                   // store package; RateUs needs it
  std::vector<std::string> InterstitialIds;  // rotation order; at least one
  int32_t interstitialCounter = -1;          // entry last requested; 0 after initialisation
  bool initialized = false;                  // the SDK reported it is ready
  bool initializedCalled = false;            // an offline retry is pending
  bool bannerUsed = true;                    // request a banner once initialised
  bool intersitialUsed = true;               // request the first interstitial once initialised
  bool rewardedAdUsed = true;                // keep a rewarded advert loaded
  std::function<void()> successAction;       // the player earned a reward
  std::function<void()> failAction;          // a rewarded advert could not be shown

  // Class-wide: one service and one set of adverts per process.
  static engine::ComponentRef<MobAdsNetwork> instance;
  static std::shared_ptr<engine::BannerAd> bannerView;
  static std::shared_ptr<engine::InterstitialAd> interstitial;
  static std::shared_ptr<engine::RewardedAd> rewardedAd;
  static bool isBannerCreated;  // the banner counts as on screen

  void Awake() override;
  void Start() override;

  // Starts the SDK unless it is ready; offline, retries every 5 s of real time.
  // Returns at once.
  void InitializeAds();
  engine::Routine InitializeWithTimeDelay();
  // Keyword "game"; "npa" = "1" unless "ConsentSet" is 1 (read on every request).
  engine::AdRequest CreateAdRequest() const;

  void RequestBanner();
  void ShowBanner();
  void HideBanner();

  void LoadInterstitial(int32_t id);
  void LoadInterstitial();  // the next unit in rotation
  // Shows a loaded interstitial, or starts loading the next one; returns at once.
  void ShowInterstitial();

  void CreateAndLoadRewardedAd();
  void ShowRewardedAd();
  void ShowRewardedAd(std::function<void()> Success, std::function<void()> Fail);
  void RemoveRewardedEvents();

  // Opens the game's page in the store.
  void RateUs();

  // SDK event handlers.
  void HandleOnAdLoaded();
  void HandleOnAdFailedToLoad(const engine::AdError& error);
  void HandleOnAdOpened();
  void HandleOnAdClosed();
  void HandleInterstitialLoaded();
  void HandleInterstitialFailedToLoad(const engine::AdError& error);
  void HandleInterstitialOpened();
  void HandleInterstitialClosed();
  void HandleRewardedAdLoaded();
  void HandleRewardedAdOpening();
  void HandleRewardedAdFailedToShow(const engine::AdError& error);
  void HandleRewardedAdClosed();
  void OnSuccess(const engine::Reward& reward);

  // Back to a fresh start of the app: no service, no adverts.
  static void resetProcessState();

 private:
  void OnInitializationComplete();
  void unhookInterstitial();
  // An SDK handler that reaches this copy while it lives and does nothing after.
  template <class... A>
  auto bound(void (MobAdsNetwork::*handler)(A...));
  // The SDK, or null (one error line) when the engine has none.
  engine::AdsSdk* sdk();
};
