/*
 * Runs the game's banner, interstitial and rewarded adverts through the engine's ads SDK. One
 * component survives scene loads, while the advert objects are static and so outlive any single
 * copy of it. InitializeAds comes first: its completion handler sets `initialized` and loads the
 * kinds of advert in use, and until then banner calls merely record what is wanted. Each advert
 * gets its handlers before it loads, and the events that come back drive the next step, such as
 * fetching a replacement once an interstitial or rewarded advert closes.
 */
#include "game/ads/MobAdsNetwork.h"

#include <type_traits>

#include "engine/core/engine.h"
#include "engine/store/store.h"
#include "game/state/keys.h"

engine::ComponentRef<MobAdsNetwork> MobAdsNetwork::instance;
std::shared_ptr<engine::BannerAd> MobAdsNetwork::bannerView;
std::shared_ptr<engine::InterstitialAd> MobAdsNetwork::interstitial;
std::shared_ptr<engine::RewardedAd> MobAdsNetwork::rewardedAd;
// True while the banner counts as being on screen, not merely while the object exists: HideBanner
// clears it and keeps `bannerView`, so that ShowBanner can show the same banner again.
bool MobAdsNetwork::isBannerCreated = false;

namespace {

bool online(engine::Engine& e) {
  return e.platform().reachability() != engine::Reachability::NotReachable;
}

// Calls an action that may replace itself (a fail action that asks for another
// rewarded advert stores new actions while it runs).
void call(const std::function<void()>& action) {
  if (!action) return;
  // Assigning to the member while it runs would destroy the callable being executed; the copy
  // stays alive until it returns.
  std::function<void()> run = action;
  run();
}

}  // namespace

// Wraps a handler for the SDK to keep. The callback holds a ComponentRef instead of a bare `this`
// and looks it up on each event, so an event that arrives after the component has gone does
// nothing.
template <class... A>
auto MobAdsNetwork::bound(void (MobAdsNetwork::*handler)(A...)) {
  return [self = engine::ComponentRef<MobAdsNetwork>(this),
          handler](const std::remove_cvref_t<A>&... args) {
    if (MobAdsNetwork* s = self.get()) (s->*handler)(args...);
  };
}

void MobAdsNetwork::resetProcessState() {
  instance = {};
  bannerView.reset();
  interstitial.reset();
  rewardedAd.reset();
  isBannerCreated = false;
}

// Null when the build has no SDK, after logging the error; the callers here then return without
// touching their advert.
engine::AdsSdk* MobAdsNetwork::sdk() {
  engine::AdsSdk* ads = engine().ads();
  if (!ads) engine().log().error("MobAdsNetwork: this build has no ads SDK");
  return ads;
}

void MobAdsNetwork::Awake() {
  if (!instance) {
    engine().keepAcrossLoads(gameObject());
    instance = this;
  } else {
    // A later visit to the main menu: the first copy, with its adverts, stays.
    engine().destroyImmediate(gameObject());
  }
}

// Only checks and logs the package name; the adverts wait for InitializeAds. Nothing is logged
// once the kept copy has initialised.
void MobAdsNetwork::Start() {
  if (MobAdsNetwork* service = instance.get(); service && service->initialized) return;
  if (PackageName.empty())
    engine().log().error("Enter a valid package name in inspector view!");
  else
    engine().log().info("Package Name IS :" + PackageName);
}

// `initialized` is not set here but in OnInitializationComplete, when the SDK reports back.
// Offline, the request is handed to a delayed retry instead.
void MobAdsNetwork::InitializeAds() {
  if (initialized) return;
  if (online(engine())) {
    engine::AdsSdk* ads = sdk();
    if (!ads) return;
    ads->initialize(bound(&MobAdsNetwork::OnInitializationComplete));
    ads->setPauseAppWhileShowing(true);
    return;
  }
  StartCoroutine(InitializeWithTimeDelay());
}

void MobAdsNetwork::OnInitializationComplete() {
  initialized = true;
  if (intersitialUsed) LoadInterstitial(0);
  if (bannerUsed) RequestBanner();
  if (rewardedAdUsed) CreateAndLoadRewardedAd();
  // The explicit LoadInterstitial(0) above leaves the counter alone, so it is set to match the id
  // just loaded; the next rotation then goes to id 1, if there is one.
  interstitialCounter = 0;
}

engine::Routine MobAdsNetwork::InitializeWithTimeDelay() {
  if (initializedCalled) {
    // A retry is already pending: no second chain.
    co_await engine::WaitRealSeconds{0};
    co_return;
  }
  // Marks the one pending retry, so that repeated offline calls to InitializeAds don't each start
  // a chain of their own.
  initializedCalled = true;
  co_await engine::WaitRealSeconds{5};
  // Must be cleared before InitializeAds: if the device is still offline, that call starts this
  // routine again, and a flag left set would end the retries there. The result is one attempt
  // every 5 real seconds until the network is back.
  initializedCalled = false;
  InitializeAds();
}

engine::AdRequest MobAdsNetwork::CreateAdRequest() const {
  const int32_t consent = engine::PlayerPrefs::GetInt(keys::kConsentSet);
  engine::AdRequest::Builder request;
  request.addKeyword("game");
  // Any consent value other than 1 counts as no consent and asks for non-personalised adverts.
  if (consent != 1) request.addExtra("npa", "1");
  return request.build();
}

// ---- banner ----

void MobAdsNetwork::RequestBanner() {
  engine::AdsSdk* ads = sdk();
  if (!ads) return;
  // The old banner is destroyed explicitly before its pointer is dropped, so two banners never
  // compete for the top of the screen.
  if (bannerView) {
    bannerView->destroy();
    bannerView.reset();
  }
  bannerView = ads->createBanner(BannerID, engine::AdSize::SmartBanner, engine::AdPosition::Top);
  bannerView->onLoaded.add(this, bound(&MobAdsNetwork::HandleOnAdLoaded));
  bannerView->onFailedToLoad.add(this, bound(&MobAdsNetwork::HandleOnAdFailedToLoad));
  bannerView->onOpening.add(this, bound(&MobAdsNetwork::HandleOnAdOpened));
  bannerView->onClosed.add(this, bound(&MobAdsNetwork::HandleOnAdClosed));
  bannerView->load(CreateAdRequest());
  isBannerCreated = true;
}

void MobAdsNetwork::ShowBanner() {
  // Recorded even before initialisation, because HandleOnAdLoaded reads it when the banner finally
  // arrives.
  statusOfBanner = BannerStatus::Show;
  if (!initialized) return;
  if (!bannerView) {
    RequestBanner();
    return;
  }
  // A banner already counted as shown is left alone; only one hidden earlier needs show().
  if (!isBannerCreated) {
    isBannerCreated = true;
    bannerView->show();
  }
}

void MobAdsNetwork::HideBanner() {
  // Set before the early return: a hide asked for before initialisation, or during loading, still
  // takes effect in HandleOnAdLoaded.
  statusOfBanner = BannerStatus::Hide;
  if (!initialized) return;
  if (isBannerCreated && bannerView) {
    isBannerCreated = false;
    bannerView->hide();
  }
}

void MobAdsNetwork::HandleOnAdLoaded() {
  engine().log().info("HandleAdLoaded event received");
  if (statusOfBanner == BannerStatus::Hide) {
    // Hidden while it was still loading.
    if (bannerView) bannerView->hide();
    isBannerCreated = false;
  } else {
    isBannerCreated = true;
  }
}

void MobAdsNetwork::HandleOnAdFailedToLoad(const engine::AdError& error) {
  engine().log().info("HandleFailedToReceiveAd event received with message: " + error.message);
}

void MobAdsNetwork::HandleOnAdOpened() { engine().log().info("HandleAdOpened event received"); }

void MobAdsNetwork::HandleOnAdClosed() { engine().log().info("HandleAdClosed event received"); }

// ---- interstitial ----

void MobAdsNetwork::LoadInterstitial(int32_t id) {
  if (InterstitialIds.empty()) {
    // The rotation would go round forever.
    engine().log().error("MobAdsNetwork on '" + gameObject().name() +
                         "': InterstitialIds is empty, no interstitial can load");
    return;
  }
  // An id outside the list falls back to the rotation, which calls back with a valid index, so the
  // two overloads can't call each other endlessly.
  if (id < 0 || id >= static_cast<int32_t>(InterstitialIds.size())) {
    LoadInterstitial();
    return;
  }
  engine::AdsSdk* ads = sdk();
  if (!ads) return;
  if (interstitial) interstitial->destroy();
  interstitial = ads->createInterstitial(InterstitialIds[static_cast<size_t>(id)]);
  // Handlers are attached before load(), so that no event of this advert can come too early to be
  // heard. `this` is the key by which unhookInterstitial removes them.
  interstitial->onLoaded.add(this, bound(&MobAdsNetwork::HandleInterstitialLoaded));
  interstitial->onFailedToLoad.add(this, bound(&MobAdsNetwork::HandleInterstitialFailedToLoad));
  interstitial->onOpening.add(this, bound(&MobAdsNetwork::HandleInterstitialOpened));
  interstitial->onClosed.add(this, bound(&MobAdsNetwork::HandleInterstitialClosed));
  interstitial->load(CreateAdRequest());
}

void MobAdsNetwork::LoadInterstitial() {
  if (InterstitialIds.empty()) {
    LoadInterstitial(0);  // reports the empty list
    return;
  }
  // Steps through the ids in turn: with three ids the counter goes 0, 1, 2, 0, and with a single
  // id it stays at 0. A counter that is still negative after the step also restarts at 0.
  ++interstitialCounter;
  if (interstitialCounter >= static_cast<int32_t>(InterstitialIds.size()) ||
      interstitialCounter < 0)
    interstitialCounter = 0;
  LoadInterstitial(interstitialCounter);
}

// Shows an advert only if one is ready now. Otherwise the call shows nothing and starts loading
// the next id, for a later call to show.
void MobAdsNetwork::ShowInterstitial() {
  if (interstitial && interstitial->isLoaded()) {
    interstitial->show();
    return;
  }
  if (online(engine()) && initialized) LoadInterstitial();
}

void MobAdsNetwork::unhookInterstitial() {
  if (!interstitial) return;
  interstitial->onLoaded.remove(this);
  interstitial->onFailedToLoad.remove(this);
  interstitial->onOpening.remove(this);
  interstitial->onClosed.remove(this);
}

void MobAdsNetwork::HandleInterstitialLoaded() {
  engine().log().info("HandleInterstitialLoaded event received");
}

void MobAdsNetwork::HandleInterstitialFailedToLoad(const engine::AdError& error) {
  engine().log().info("HandleInterstitialFailedToLoad event received with message: " +
                      error.message);
  // No new load starts here; the next ShowInterstitial finds nothing ready and moves on to the
  // following id.
  unhookInterstitial();
}

void MobAdsNetwork::HandleInterstitialOpened() {
  engine().log().info("HandleInterstitialOpened event received");
}

void MobAdsNetwork::HandleInterstitialClosed() {
  engine().log().info("HandleInterstitialClosed event received");
  // Unhooks first, while `interstitial` still points at the closed advert; LoadInterstitial then
  // destroys it and puts the next one in its place.
  unhookInterstitial();
  LoadInterstitial();
}

// ---- rewarded ----

void MobAdsNetwork::CreateAndLoadRewardedAd() {
  engine::AdsSdk* ads = sdk();
  if (!ads) return;
  rewardedAd = ads->createRewarded(RewardedVideoId);
  rewardedAd->onLoaded.add(this, bound(&MobAdsNetwork::HandleRewardedAdLoaded));
  rewardedAd->onOpening.add(this, bound(&MobAdsNetwork::HandleRewardedAdOpening));
  rewardedAd->onFailedToShow.add(this, bound(&MobAdsNetwork::HandleRewardedAdFailedToShow));
  rewardedAd->onUserEarnedReward.add(this, bound(&MobAdsNetwork::OnSuccess));
  rewardedAd->onClosed.add(this, bound(&MobAdsNetwork::HandleRewardedAdClosed));
  rewardedAd->load(CreateAdRequest());
}

// Mirrors the handlers added in CreateAndLoadRewardedAd; one added there needs its removal here.
void MobAdsNetwork::RemoveRewardedEvents() {
  if (!rewardedAd) return;
  rewardedAd->onLoaded.remove(this);
  rewardedAd->onOpening.remove(this);
  rewardedAd->onFailedToShow.remove(this);
  rewardedAd->onUserEarnedReward.remove(this);
  rewardedAd->onClosed.remove(this);
}

void MobAdsNetwork::ShowRewardedAd() {
  if (rewardedAd && rewardedAd->isLoaded())
    rewardedAd->show();
  else
    engine().log().info("Rewarded ad is not ready yet");
}

void MobAdsNetwork::ShowRewardedAd(std::function<void()> Success, std::function<void()> Fail) {
  // Stored before show(), since the advert's events run them later through OnSuccess and
  // HandleRewardedAdFailedToShow.
  successAction = std::move(Success);
  failAction = std::move(Fail);
  // Taken before CreateAndLoadRewardedAd can fill the pointer, so the log line below appears only
  // when an advert was there but not ready.
  const bool existed = rewardedAd != nullptr;
  if (existed && rewardedAd->isLoaded()) {
    rewardedAd->show();
    return;
  }
  // Fetches an advert for a later request; this one still fails at once, and the new advert is not
  // shown when it arrives.
  if (online(engine()) && initialized && rewardedAdUsed) CreateAndLoadRewardedAd();
  call(failAction);
  if (existed) engine().log().info("Rewarded ad is not ready yet");
}

void MobAdsNetwork::OnSuccess(const engine::Reward&) { call(successAction); }

void MobAdsNetwork::HandleRewardedAdFailedToShow(const engine::AdError& error) {
  // Has to come before the fail action and the reload, either of which may point `rewardedAd` at a
  // new advert whose handlers must stay.
  RemoveRewardedEvents();
  call(failAction);
  CreateAndLoadRewardedAd();
  engine().log().info("RewardedAdFailedToShow event received with message: " + error.message);
}

// Closing runs neither action: success comes only from the reward event. It just swaps the used
// advert for a fresh one.
void MobAdsNetwork::HandleRewardedAdClosed() {
  RemoveRewardedEvents();
  CreateAndLoadRewardedAd();
  engine().log().info("RewardedAdClosed event received");
}

void MobAdsNetwork::HandleRewardedAdLoaded() {
  engine().log().info("RewardedAdLoaded event received");
}

void MobAdsNetwork::HandleRewardedAdOpening() {
  engine().log().info("RewardedAdOpening event received");
}

// ---- store ----

void MobAdsNetwork::RateUs() { engine().platform().openURL("market://details?id=" + PackageName); }
