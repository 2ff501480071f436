#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/ads/ads_sdk.h"

namespace engine {

class Engine;

// An ad network that lives inside the process: no traffic ever leaves it. It
// answers after a latency of real time, ticked at step 1 of every frame, and writes
// every call the game makes as an "ads" line through Engine::emit:
//
//   {"kind":"ads","op":"load","format":"interstitial","unit":"sim-test-interstitial-1",
//    "keywords":["game"],"extras":{"npa":"1"}}
//
// A full-screen advert that is shown stays on screen until it is closed: by the
// script ("ads close", "ads reward", "ads fail-show") or, with auto-close on, by
// itself after a few seconds (rewarded ones earn their reward first).
//
// Script control (words after "ads"):
//   fill on|off     whether requests made from now on find an advert (default on)
//   latency S       real seconds until a start or load answers (default 0.5)
//   autoclose S     close shown adverts after S real seconds; 0 turns it off (default)
//   close           the player closes the advert on screen (no reward)
//   reward          the player watches the rewarded advert on screen to the end
//   fail-show       the advert on screen (or else the next one shown) fails to show
class SimulatedAdNetwork : public AdsSdk {
 public:
  struct Options {
    float latency = 0.5f;        // real seconds
    float autoCloseSeconds = 0;  // 0: adverts stay up until closed
    bool fill = true;
  };

  // Ticks itself through engine.addFrameService; the engine may outlive it.
  explicit SimulatedAdNetwork(Engine& engine, Options options);
  explicit SimulatedAdNetwork(Engine& engine) : SimulatedAdNetwork(engine, Options{}) {}
  ~SimulatedAdNetwork() override;
  SimulatedAdNetwork(const SimulatedAdNetwork&) = delete;
  SimulatedAdNetwork& operator=(const SimulatedAdNetwork&) = delete;

  void initialize(std::function<void()> onComplete) override;
  void setPauseAppWhileShowing(bool pause) override;
  bool fullScreenShowing() const override;
  std::shared_ptr<BannerAd> createBanner(const std::string& unit, AdSize size,
                                         AdPosition position) override;
  std::shared_ptr<InterstitialAd> createInterstitial(const std::string& unit) override;
  std::shared_ptr<RewardedAd> createRewarded(const std::string& unit) override;
  // Scripted-session control, not part of the SDK: the words after "ads" ("fill
  // off", "close", ...). Returns an error message for words it does not understand,
  // empty when done.
  std::string control(const std::vector<std::string>& words);

  const Options& options() const;
  // Full-screen adverts on screen now, the top one last ("interstitial:UNIT").
  std::vector<std::string> onScreen() const;
  // Whether the last banner shown (and not hidden or destroyed) is visible.
  bool bannerVisible() const;

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace engine
