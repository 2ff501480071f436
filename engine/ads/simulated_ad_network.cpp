/*
 * Stands in for a real ad network by answering each call from a timed queue. Calls on an advert go
 * through the shared Core, which changes the advert's phase at once and posts the resulting event
 * as a closure with a due time. A frame service runs tick, which delivers what has fallen due, so
 * handlers run from there and not inside the call that caused them. The game owns the adverts, the
 * network object owns Core, and the two refer to each other through weak pointers, so either side
 * may go first. Since the phase can change between posting and delivery, load, opening and
 * auto-close answers check phase and serial again before acting.
 */
#include "engine/ads/simulated_ad_network.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>

#include "engine/core/engine.h"

namespace engine {
namespace {

// Where an advert is in its life. An advert shows once: after it is shown (or fails
// to show) it needs a new load.
enum class Phase { Idle, Loading, Loaded, Showing, Used, Destroyed };

// The first two codes go out with onFailedToLoad, the other two with onFailedToShow.
constexpr int kNetworkError = 2;
constexpr int kNoFill = 3;
constexpr int kNotReady = 4;
constexpr int kShowFailed = 5;

// Bookkeeping common to banners and full-screen adverts. Once the network is gone, core no longer
// locks and calls on the advert do nothing.
struct AdState {
  std::weak_ptr<SimulatedAdNetwork::Core> core;
  std::string unit;
  Phase phase = Phase::Idle;
  uint64_t loadSerial = 0;  // tells a stale load answer from the current one
  uint64_t showSerial = 0;  // tells a stale auto-close from the current showing
};

// What the screen stack holds: interstitial and rewarded adverts alike.
class FullScreen {
 public:
  virtual ~FullScreen() = default;
  virtual AdState& state() = 0;
  virtual const char* format() const = 0;
  virtual bool rewarded() const = 0;
  // Raise the events of a showing that ended (at delivery time).
  virtual void raiseOpening() = 0;
  // An interstitial ignores earnedReward; a rewarded advert raises the reward before the close.
  virtual void raiseClosed(bool earnedReward) = 0;
  virtual void raiseFailedToShow(const AdError& error) = 0;
};

// The whole word must be a number: "1.5" gives 1.5, while "1.5s" stops short of the end and is
// refused. from_chars also accepts "inf" and "nan", hence the finite check.
std::optional<float> seconds(const std::string& w) {
  float v = 0;
  auto [p, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
  if (ec != std::errc() || p != w.data() + w.size() || !std::isfinite(v) || v < 0)
    return std::nullopt;
  return v;
}

}  // namespace

struct SimulatedAdNetwork::Core {
  Engine* engine = nullptr;
  Options options;
  bool pauseWhileShowing = false;
  // Used up by the next show of a loaded advert; showing one that is not loaded leaves it set.
  bool failNextShow = false;
  uint64_t nextSeq = 0;
  uint64_t nextShow = 0;

  struct Pending {
    double due;    // real seconds
    uint64_t seq;  // posting order among answers due at the same time
    std::function<void()> deliver;
  };
  std::vector<Pending> queue;
  // Kept apart from queue because a handler may post, and growing the vector being walked would
  // invalidate the loop.
  std::vector<Pending> delivering;                // reused every tick
  // Weak, so an advert its owner drops without destroy stops counting as shown; readers skip
  // expired entries.
  std::vector<std::weak_ptr<FullScreen>> screen;  // top last
  std::vector<std::weak_ptr<bool>> bannerVisibility;

  double now() const { return engine->time().realtime(); }

  // The due time is fixed here, so a later change of latency does not move answers already
  // waiting.
  void post(float delay, std::function<void()> deliver) {
    queue.push_back(Pending{now() + delay, nextSeq++, std::move(deliver)});
  }

  void tick() {
    if (queue.empty()) return;
    // Read once, so the collecting loop and the erase below pick exactly the same entries.
    const double t = now();
    delivering.clear();
    for (Pending& p : queue)
      if (p.due <= t) delivering.push_back(std::move(p));
    if (delivering.empty()) return;
    // The moved-from entries are still in queue; their due is a plain double that the move left
    // intact.
    std::erase_if(queue, [t](const Pending& p) { return p.due <= t; });
    // Due time decides first: with latency cut from 2 to 0.5, a load made at 0 s is due at 2 and
    // one made at 1 s is due at 1.5, so the later one answers first. std::sort is not stable, so
    // seq keeps posting order on ties.
    std::sort(delivering.begin(), delivering.end(), [](const Pending& a, const Pending& b) {
      return a.due != b.due ? a.due < b.due : a.seq < b.seq;
    });
    // Answers posted by these handlers go to `queue` and wait for the next tick.
    for (Pending& p : delivering) engine->guard("ads callback", nullptr, p.deliver);
    // Frees the closures and what they captured now, not at some later tick.
    delivering.clear();
  }

  void emitCall(const char* op, const char* format = nullptr, const std::string* unit = nullptr,
                const AdRequest* request = nullptr, const char* position = nullptr) {
    nlohmann::json line{{"kind", "ads"}, {"op", op}};
    if (format) line["format"] = format;
    if (unit) line["unit"] = *unit;
    if (position) line["position"] = position;
    if (request) {
      line["keywords"] = request->keywords;
      // Without this line a request with no extras would lack the field altogether.
      line["extras"] = nlohmann::json::object();
      for (const auto& [k, v] : request->extras) line["extras"][k] = v;
    }
    engine->emit(std::move(line));
  }

  bool online() const { return engine->platform().reachability() != Reachability::NotReachable; }

  // The outcome of a request is fixed when it is made: fill and reachability then.
  template <class Ad>
  void load(const std::shared_ptr<Ad>& ad, const char* format, const AdRequest& request,
            const char* position = nullptr) {
    AdState& s = ad->state();
    emitCall("load", format, &s.unit, &request, position);
    // The call is still logged, but a destroyed advert cannot be brought back by loading it.
    if (s.phase == Phase::Destroyed) return;
    s.phase = Phase::Loading;
    // With two loads in a row the first answer carries 1 and the second 2; when the first arrives
    // loadSerial is already 2, so it is dropped and only one result is raised.
    const uint64_t serial = ++s.loadSerial;
    // Being offline is tested first, so it wins over fill being off.
    std::optional<AdError> failure;
    if (!online())
      failure = AdError{kNetworkError, "Network error: the device is offline"};
    else if (!options.fill)
      failure = AdError{kNoFill, "No fill: no advert for unit " + s.unit};
    std::weak_ptr<Ad> weak = ad;
    post(options.latency, [weak, serial, failure] {
      std::shared_ptr<Ad> a = weak.lock();  // alive while its handlers run
      if (!a || a->state().phase != Phase::Loading || a->state().loadSerial != serial) return;
      if (failure) {
        // Set before raising, so a handler that loads again at once has its Loading phase kept.
        a->state().phase = Phase::Idle;
        a->onFailedToLoad.raise(*failure);
      } else {
        a->state().phase = Phase::Loaded;
        // Runs before onLoaded, so a banner hidden by its own handler stays hidden.
        a->loaded();
        a->onLoaded.raise();
      }
    });
  }

  void show(const std::shared_ptr<FullScreen>& ad) {
    AdState& s = ad->state();
    emitCall("show", ad->format(), &s.unit);
    std::weak_ptr<FullScreen> weak = ad;
    if (s.phase != Phase::Loaded) {
      if (s.phase == Phase::Destroyed) return;
      // The phase is left alone: a show that comes too early fails, but a load under way still
      // completes.
      post(0, [weak] {
        if (auto a = weak.lock())
          a->raiseFailedToShow(AdError{kNotReady, "The advert is not loaded yet"});
      });
      return;
    }
    s.phase = Phase::Showing;
    // One counter serves all adverts. If an advert is closed by hand, reloaded and shown again
    // before its old auto-close timer fires, the timer finds a different serial and leaves the new
    // showing alone.
    const uint64_t showing = s.showSerial = ++nextShow;
    screen.push_back(ad);
    if (failNextShow) {
      failNextShow = false;
      failShow(ad);
      return;
    }
    // An advert closed before this is delivered is no longer Showing, so its opening event is
    // skipped.
    post(0, [weak, showing] {
      auto a = weak.lock();
      if (a && a->state().phase == Phase::Showing && a->state().showSerial == showing)
        a->raiseOpening();
    });
    // The delay is read at show time, so changing it later does not affect an advert already up.
    // Capturing this works because the closure lives in this Core's queue and runs from its tick.
    if (options.autoCloseSeconds > 0)
      post(options.autoCloseSeconds, [this, weak, showing] {
        auto a = weak.lock();
        if (a && a->state().phase == Phase::Showing && a->state().showSerial == showing)
          close(a, a->rewarded());
      });
  }

  // Removes the advert wherever it sits in the stack, and any expired entries with it.
  void leaveScreen(const std::shared_ptr<FullScreen>& ad) {
    std::erase_if(screen, [&](const std::weak_ptr<FullScreen>& w) {
      auto a = w.lock();
      return !a || a == ad;
    });
  }

  // The advert leaves the screen immediately, while onClosed waits for a tick. The delivery rules
  // out only Destroyed, because the game may already have started a reload by then.
  void close(const std::shared_ptr<FullScreen>& ad, bool earnedReward) {
    leaveScreen(ad);
    ad->state().phase = Phase::Used;
    std::weak_ptr<FullScreen> weak = ad;
    post(0, [weak, earnedReward] {
      auto a = weak.lock();
      if (a && a->state().phase != Phase::Destroyed) a->raiseClosed(earnedReward);
    });
  }

  // Ends a showing like close, but reports onFailedToShow in place of onClosed.
  void failShow(const std::shared_ptr<FullScreen>& ad) {
    leaveScreen(ad);
    ad->state().phase = Phase::Used;
    std::weak_ptr<FullScreen> weak = ad;
    post(0, [weak] {
      auto a = weak.lock();
      if (a && a->state().phase != Phase::Destroyed)
        a->raiseFailedToShow(AdError{kShowFailed, "The advert could not be shown"});
    });
  }

  std::shared_ptr<FullScreen> top() {
    while (!screen.empty()) {
      if (auto a = screen.back().lock()) return a;
      screen.pop_back();
    }
    return nullptr;
  }

  // Takes the state and not the advert so banners can use it too; the screen entry is found by the
  // address of its state.
  void destroy(AdState& s, const char* format) {
    emitCall("destroy", format, &s.unit);
    s.phase = Phase::Destroyed;
    std::erase_if(screen, [&](const std::weak_ptr<FullScreen>& w) {
      auto a = w.lock();
      return !a || &a->state() == &s;
    });
  }
};

namespace {

using Core = SimulatedAdNetwork::Core;

class SimBanner final : public BannerAd, public std::enable_shared_from_this<SimBanner> {
 public:
  SimBanner(std::weak_ptr<Core> core, std::string unit, AdPosition position) : position_(position) {
    state_.core = std::move(core);
    state_.unit = std::move(unit);
  }
  AdState& state() { return state_; }
  const std::string& unit() const override { return state_.unit; }
  const std::shared_ptr<bool>& visibility() const { return visible_; }
  // A banner appears once it has loaded, unless the game hid it.
  void loaded() { *visible_ = !hidden_; }

  void load(const AdRequest& request) override {
    if (auto core = state_.core.lock())
      core->load(shared_from_this(), "banner", request,
                 position_ == AdPosition::Top ? "top" : "bottom");
  }
  void show() override {
    auto core = state_.core.lock();
    if (!core) return;
    core->emitCall("show", "banner", &state_.unit);
    // Matters before the load is done as well: show during Loading leaves the banner invisible for
    // now, and loaded() then reveals it.
    hidden_ = false;
    *visible_ = state_.phase == Phase::Loaded;
  }
  void hide() override {
    auto core = state_.core.lock();
    if (!core) return;
    core->emitCall("hide", "banner", &state_.unit);
    hidden_ = true;
    *visible_ = false;
  }
  void destroy() override {
    auto core = state_.core.lock();
    if (!core) return;
    core->destroy(state_, "banner");
    *visible_ = false;
  }

 private:
  AdState state_;
  AdPosition position_;
  bool hidden_ = false;
  // Allocated separately so the network can watch the flag without keeping the banner alive.
  std::shared_ptr<bool> visible_ = std::make_shared<bool>(false);
};

// The two full-screen formats differ only in their name and the reward raised
// before a rewarded advert's close.
template <class Sdk, bool kRewarded>
class SimFullScreen final : public Sdk,
                            public FullScreen,
                            public std::enable_shared_from_this<SimFullScreen<Sdk, kRewarded>> {
 public:
  static constexpr const char* kFormat = kRewarded ? "rewarded" : "interstitial";

  SimFullScreen(std::weak_ptr<Core> core, std::string unit) {
    state_.core = std::move(core);
    state_.unit = std::move(unit);
  }
  AdState& state() override { return state_; }
  const char* format() const override { return kFormat; }
  bool rewarded() const override { return kRewarded; }
  // Core::load calls this on every format; a full-screen advert appears only on show.
  void loaded() {}
  const std::string& unit() const override { return state_.unit; }

  void load(const AdRequest& request) override {
    if (auto core = state_.core.lock()) core->load(this->shared_from_this(), kFormat, request);
  }
  bool isLoaded() const override { return state_.phase == Phase::Loaded; }
  void show() override {
    if (auto core = state_.core.lock()) core->show(this->shared_from_this());
  }
  void destroy() override {
    if (auto core = state_.core.lock()) core->destroy(state_, kFormat);
  }

  void raiseOpening() override { this->onOpening.raise(); }
  void raiseClosed(bool earnedReward) override {
    // Must be a compile-time branch, since InterstitialAd has no onUserEarnedReward.
    if constexpr (kRewarded) {
      if (earnedReward) this->onUserEarnedReward.raise(Reward{"reward", 1});
    } else {
      (void)earnedReward;
    }
    this->onClosed.raise();
  }
  void raiseFailedToShow(const AdError& e) override { this->onFailedToShow.raise(e); }

 private:
  AdState state_;
};

using SimInterstitial = SimFullScreen<InterstitialAd, false>;
using SimRewarded = SimFullScreen<RewardedAd, true>;

}  // namespace

SimulatedAdNetwork::SimulatedAdNetwork(Engine& engine, Options options)
    : core_(std::make_shared<Core>()) {
  core_->engine = &engine;
  core_->options = options;
  std::weak_ptr<Core> weak = core_;
  engine.addFrameService([weak] {
    // The lock keeps Core alive through the tick even if a handler destroys the network.
    if (auto core = weak.lock()) core->tick();
  });
}

SimulatedAdNetwork::~SimulatedAdNetwork() = default;

const SimulatedAdNetwork::Options& SimulatedAdNetwork::options() const { return core_->options; }

void SimulatedAdNetwork::initialize(std::function<void()> onComplete) {
  core_->emitCall("initialize");
  core_->post(core_->options.latency, [done = std::move(onComplete)] {
    if (done) done();
  });
}

void SimulatedAdNetwork::setPauseAppWhileShowing(bool pause) { core_->pauseWhileShowing = pause; }

bool SimulatedAdNetwork::fullScreenShowing() const {
  for (const auto& w : core_->screen)
    if (!w.expired()) return true;
  return false;
}

std::shared_ptr<BannerAd> SimulatedAdNetwork::createBanner(const std::string& unit, AdSize,
                                                           AdPosition position) {
  auto banner = std::make_shared<SimBanner>(core_, unit, position);
  // Prunes flags of banners that are gone, so the list does not grow with each banner created.
  std::erase_if(core_->bannerVisibility, [](const std::weak_ptr<bool>& w) { return w.expired(); });
  core_->bannerVisibility.push_back(banner->visibility());
  return banner;
}

std::shared_ptr<InterstitialAd> SimulatedAdNetwork::createInterstitial(const std::string& unit) {
  return std::make_shared<SimInterstitial>(core_, unit);
}

std::shared_ptr<RewardedAd> SimulatedAdNetwork::createRewarded(const std::string& unit) {
  return std::make_shared<SimRewarded>(core_, unit);
}

std::vector<std::string> SimulatedAdNetwork::onScreen() const {
  std::vector<std::string> out;
  for (const auto& w : core_->screen)
    if (auto a = w.lock()) out.push_back(std::string(a->format()) + ":" + a->state().unit);
  return out;
}

// True if at least one living banner is visible, whichever was created last.
bool SimulatedAdNetwork::bannerVisible() const {
  for (const auto& w : core_->bannerVisibility)
    if (auto v = w.lock(); v && *v) return true;
  return false;
}

// Each command checks its words before changing a setting, so a refused one leaves the options as
// they were.
std::string SimulatedAdNetwork::control(const std::vector<std::string>& words) {
  static const char* kUsage =
      "usage: ads fill on|off | latency S | autoclose S | close | reward | fail-show";
  if (words.empty()) return kUsage;
  const std::string& op = words[0];
  Core& c = *core_;
  if (op == "fill") {
    if (words.size() != 2 || (words[1] != "on" && words[1] != "off"))
      return "usage: ads fill on|off";
    c.options.fill = words[1] == "on";
  } else if (op == "latency" || op == "autoclose") {
    // No value means either a wrong word count or a bad number. Zero is valid for both: latency 0
    // answers at the next tick, and autoclose 0 posts no timer.
    std::optional<float> s = words.size() == 2 ? seconds(words[1]) : std::nullopt;
    if (!s) return "usage: ads " + op + " SECONDS (0 or more)";
    (op == "latency" ? c.options.latency : c.options.autoCloseSeconds) = *s;
  } else if (op == "close" || op == "reward") {
    if (words.size() != 1) return "usage: ads " + op;
    std::shared_ptr<FullScreen> ad = c.top();
    if (!ad) return "ads " + op + ": no advert is on screen";
    if (op == "reward" && !ad->rewarded())
      return "ads reward: the advert on screen is not a rewarded one";
    // "close" on a rewarded advert passes false, so the player gets onClosed without the reward.
    c.close(ad, op == "reward");
  } else if (op == "fail-show") {
    if (words.size() != 1) return "usage: ads fail-show";
    if (std::shared_ptr<FullScreen> ad = c.top())
      c.failShow(ad);
    else
      c.failNextShow = true;
  } else {
    return kUsage;
  }
  return "";
}

}  // namespace engine
