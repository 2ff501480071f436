#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// The mobile-ads SDK as the game sees it. A simulated network stands behind it on
// desktops (engine/ads/simulated_ad_network.h).
//
// Every callback (initialisation complete, an advert's events) arrives later, at
// step 1 of a frame, never inside the call that caused it: a handler may destroy
// or replace the advert that raised it.

// What one advert load asks for.
struct AdRequest {
  std::vector<std::string> keywords;
  std::map<std::string, std::string> extras;  // sorted, so requests print the same every run

  class Builder;
};

class AdRequest::Builder {
 public:
  Builder& addKeyword(std::string keyword) {
    request_.keywords.push_back(std::move(keyword));
    return *this;
  }
  Builder& addExtra(std::string key, std::string value) {
    request_.extras[std::move(key)] = std::move(value);
    return *this;
  }
  AdRequest build() const { return request_; }

 private:
  AdRequest request_;
};

struct AdError {
  int code = 0;
  std::string message;
};

struct Reward {
  std::string type;
  double amount = 0;
};

// One event of an advert. Handlers are hooked with the receiver they belong to, so
// a receiver can unhook everything it hooked with one call.
template <class... Args>
class AdEvent {
 public:
  using Handler = std::function<void(Args...)>;

  void add(const void* receiver, Handler handler) {
    slots_.push_back(Slot{receiver, std::move(handler)});
  }
  // Unhooks every handler of the receiver; safe from inside a handler.
  void remove(const void* receiver) {
    for (Slot& s : slots_)
      if (s.receiver == receiver) s.handler = nullptr;
    if (raising_ == 0) compact();
  }
  size_t count() const {
    size_t n = 0;
    for (const Slot& s : slots_) n += s.handler != nullptr;
    return n;
  }
  // Calls the handlers hooked when the raise began that are still hooked when their
  // turn comes. Handlers may hook, unhook or drop the advert's last owner (the
  // network holds the advert while it raises).
  void raise(const Args&... args) {
    ++raising_;
    const size_t n = slots_.size();
    for (size_t i = 0; i < n; ++i) {
      if (!slots_[i].handler) continue;
      Handler h = slots_[i].handler;  // the list may grow while it runs
      h(args...);
    }
    if (--raising_ == 0) compact();
  }

 private:
  struct Slot {
    const void* receiver;
    Handler handler;
  };
  void compact() {
    std::erase_if(slots_, [](const Slot& s) { return s.handler == nullptr; });
  }
  std::vector<Slot> slots_;
  int raising_ = 0;
};

enum class AdSize { SmartBanner };  // full screen width, height by the device
enum class AdPosition { Top, Bottom };

class BannerAd {
 public:
  virtual ~BannerAd() = default;
  virtual const std::string& unit() const = 0;
  // A banner shows itself once loaded, until hidden.
  virtual void load(const AdRequest& request) = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  // No event is raised after this.
  virtual void destroy() = 0;

  AdEvent<> onLoaded;
  AdEvent<AdError> onFailedToLoad;
  AdEvent<> onOpening;  // the player tapped it
  AdEvent<> onClosed;   // the player came back from it
};

class InterstitialAd {
 public:
  virtual ~InterstitialAd() = default;
  virtual const std::string& unit() const = 0;
  virtual void load(const AdRequest& request) = 0;
  // Loaded and not yet shown: an advert shows once.
  virtual bool isLoaded() const = 0;
  // Covers the screen until the player closes it.
  virtual void show() = 0;
  virtual void destroy() = 0;

  AdEvent<> onLoaded;
  AdEvent<AdError> onFailedToLoad;
  AdEvent<> onOpening;
  AdEvent<AdError> onFailedToShow;
  AdEvent<> onClosed;
};

class RewardedAd {
 public:
  virtual ~RewardedAd() = default;
  virtual const std::string& unit() const = 0;
  virtual void load(const AdRequest& request) = 0;
  virtual bool isLoaded() const = 0;
  virtual void show() = 0;
  virtual void destroy() = 0;

  AdEvent<> onLoaded;
  AdEvent<AdError> onFailedToLoad;
  AdEvent<> onOpening;
  AdEvent<AdError> onFailedToShow;
  AdEvent<Reward> onUserEarnedReward;  // before onClosed
  AdEvent<> onClosed;
};

class AdsSdk {
 public:
  virtual ~AdsSdk() = default;

  // Starts the SDK; `onComplete` is called once it is ready (each call gets its
  // own completion).
  virtual void initialize(std::function<void()> onComplete) = 0;
  // Phones whose OS keeps running the app under a full-screen advert can pause it
  // instead (an iOS setting); nothing to pause on a desktop.
  virtual void setPauseAppWhileShowing(bool pause) = 0;
  // An interstitial or rewarded advert covers the screen now (shown, not yet closed).
  // A phone pauses the game behind it; the game asks this to do the same.
  [[nodiscard]] virtual bool fullScreenShowing() const = 0;

  // The caller is the advert's owner; the network only keeps it alive while it
  // raises one of its events.
  virtual std::shared_ptr<BannerAd> createBanner(const std::string& unit, AdSize size,
                                                 AdPosition position) = 0;
  virtual std::shared_ptr<InterstitialAd> createInterstitial(const std::string& unit) = 0;
  virtual std::shared_ptr<RewardedAd> createRewarded(const std::string& unit) = 0;
};

}  // namespace engine
