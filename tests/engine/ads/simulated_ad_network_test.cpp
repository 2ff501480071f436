/*
 * Drives a simulated advert network through a real engine, with script commands standing in for
 * the player and the ad service. Requests go in through the advert objects, what the network
 * reports comes back through the engine's event sink into `calls`, and what a game would hear
 * comes back through handlers into `events`. Answers arrive only as frames are run, so a test sets
 * the conditions, makes the request, runs frames and then looks. The fixture starts with a latency
 * of half a second; tests that are not about waiting set it to 0.
 */
#include "engine/ads/simulated_ad_network.h"

#include <gtest/gtest.h>

#include "support/spy.h"

namespace {

// One frame at 60 Hz, so frame counts below read as time: 30 frames are the fixture's 0.5 s
// latency and 120 are 2 s.
constexpr float kDt = 1.0f / 60.0f;

// The fixture shares its name with the class under test, so that class is written with its
// namespace throughout. The member `engine` does not get in the way, because a name before `::` is
// looked up among namespaces and types only.
class SimulatedAdNetwork : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = testing_support::makeEngine();
    // Only events of kind "ads" are kept, so the tests can count `calls` exactly whatever else the
    // engine reports.
    engine->setEventSink([this](const nlohmann::json& e) {
      if (e["kind"] == "ads") calls.push_back(e);
    });
    engine->log().addSink([this](engine::LogLevel l, std::string_view t) {
      if (l == engine::LogLevel::Error) errors.emplace_back(t);
    });
    network = std::make_unique<engine::SimulatedAdNetwork>(*engine);
    // `control` answers with an empty string when it accepts a command and with a message when it
    // refuses one. A refusal here stops the test, since its frame counts would mean nothing under
    // another latency.
    ASSERT_EQ(network->control({"latency", "0.5"}), "");
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine->frame(kDt);
  }
  // With `npa` true the request carries one extra, "npa" = "1"; with false it carries none, which
  // the banner test uses to see how empty extras are reported.
  engine::AdRequest request(bool npa = true) {
    engine::AdRequest::Builder b;
    b.addKeyword("game");
    if (npa) b.addExtra("npa", "1");
    return b.build();
  }

  // The network is built on a reference to the engine, so it is declared after it and destroyed
  // before it.
  std::unique_ptr<engine::Engine> engine;
  std::unique_ptr<engine::SimulatedAdNetwork> network;
  std::vector<nlohmann::json> calls;
  std::vector<std::string> errors;
  std::vector<std::string> events;
};

TEST_F(SimulatedAdNetwork, InitialisationAndLoadsAnswerAfterTheLatencyOfRealTime) {
  bool ready = false;
  network->initialize([&] { ready = true; });
  // The request is reported at once, before its answer: `ready` turns true only after the latency.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["op"], "initialize");
  EXPECT_FALSE(calls[0].contains("format"));

  auto ad = network->createInterstitial("sim-test-interstitial-1");
  ad->onLoaded.add(this, [&] { events.push_back("loaded"); });
  ad->load(request());
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1]["op"], "load");
  EXPECT_EQ(calls[1]["format"], "interstitial");
  EXPECT_EQ(calls[1]["unit"], "sim-test-interstitial-1");
  EXPECT_EQ(calls[1]["keywords"], nlohmann::json::array({"game"}));
  EXPECT_EQ(calls[1]["extras"], nlohmann::json({{"npa", "1"}}));

  engine->time().setTimeScale(0);  // real time runs on while the game is frozen
  // 29 frames are about 0.483 s, just short of the latency, and the two more below make 0.517 s.
  // The 30th frame is not tested by itself, as summed float steps may land on either side of 0.5.
  frames(29);
  EXPECT_FALSE(ready);
  EXPECT_FALSE(ad->isLoaded());
  frames(2);
  EXPECT_TRUE(ready);
  EXPECT_TRUE(ad->isLoaded());
  EXPECT_EQ(events, std::vector<std::string>{"loaded"});
}

TEST_F(SimulatedAdNetwork, LoadsFailWithAMessageWithoutFillOrNetwork) {
  struct Case {
    bool fill;
    engine::Reachability net;
    const char* message;
  };
  for (const Case& c : {Case{false, engine::Reachability::LocalArea, "No fill"},
                        Case{true, engine::Reachability::NotReachable, "Network error"}}) {
    network->control({"fill", c.fill ? "on" : "off"});
    engine->platform().setReachability(c.net);
    auto ad = network->createRewarded("sim-test-rewarded");
    // Both handlers write here, so an advert that wrongly loads shows up as "loaded" in the failed
    // check's output.
    std::string failure;
    ad->onFailedToLoad.add(this, [&](const engine::AdError& e) { failure = e.message; });
    ad->onLoaded.add(this, [&] { failure = "loaded"; });
    ad->load(request());
    // The outcome is fixed by the request: turning fill back on does not save it.
    network->control({"fill", "on"});
    engine->platform().setReachability(engine::Reachability::LocalArea);
    // 40 frames are about 0.67 s, past the 0.5 s latency.
    frames(40);
    EXPECT_NE(failure.find(c.message), std::string::npos) << failure;
    EXPECT_FALSE(ad->isLoaded());
  }
}

TEST_F(SimulatedAdNetwork, AShownAdvertStaysUpUntilTheScriptEndsIt) {
  network->control({"latency", "0"});
  auto rewarded = network->createRewarded("sim-test-rewarded");
  rewarded->onOpening.add(this, [&] { events.push_back("opening"); });
  rewarded->onUserEarnedReward.add(this,
                                   [&](const engine::Reward&) { events.push_back("reward"); });
  rewarded->onClosed.add(this, [&] { events.push_back("closed"); });
  rewarded->onFailedToShow.add(this, [&](const engine::AdError&) { events.push_back("failed"); });

  EXPECT_NE(network->control({"close"}), "");  // nothing on screen: a script mistake
  rewarded->load(request());
  // Even with a latency of 0 the answer waits for a frame, so showing the advert before this one
  // would be too early.
  frames(1);
  rewarded->show();
  EXPECT_FALSE(rewarded->isLoaded());  // an advert shows once
  EXPECT_EQ(calls.back()["op"], "show");
  // Ten seconds pass with no `autoclose` set, and the showing must not end by itself.
  frames(600);
  EXPECT_EQ(events, std::vector<std::string>{"opening"});
  EXPECT_EQ(network->onScreen(), std::vector<std::string>{"rewarded:sim-test-rewarded"});

  // On a rewarded advert one `reward` command ends the showing and queues both events, the reward
  // ahead of the close. The screen is empty at once; the handlers hear of it a frame later.
  EXPECT_EQ(network->control({"reward"}), "");
  EXPECT_TRUE(network->onScreen().empty());
  EXPECT_EQ(events.size(), 1u);  // delivered in the next frame, not inside the command
  frames(1);
  EXPECT_EQ(events, (std::vector<std::string>{"opening", "reward", "closed"}));

  // fail-show with nothing on screen spoils the next showing.
  events.clear();
  // The first showing used up the loaded advert, so it has to be loaded again before it can be
  // shown.
  rewarded->load(request());
  frames(1);
  EXPECT_EQ(network->control({"fail-show"}), "");
  rewarded->show();
  frames(1);
  EXPECT_EQ(events, std::vector<std::string>{"failed"});
  EXPECT_TRUE(network->onScreen().empty());
}

TEST_F(SimulatedAdNetwork, ScriptControlRefusesWhatItCannotDo) {
  network->control({"latency", "0"});
  auto interstitial = network->createInterstitial("sim-test-interstitial-1");
  interstitial->load(request());
  frames(1);
  interstitial->show();
  // An interstitial is on screen during the whole list, so "reward" is refused for the kind of
  // advert and "close now" for its extra word, not because nothing is up.
  for (std::vector<std::string> words : {std::vector<std::string>{},
                                         {"fill"},
                                         {"fill", "maybe"},
                                         {"latency", "-1"},
                                         {"latency", "x"},
                                         {"autoclose"},
                                         {"reward"},
                                         {"close", "now"},
                                         {"louder"}})
    EXPECT_NE(network->control(words), "") << (words.empty() ? "" : words[0]);
  EXPECT_EQ(network->onScreen().size(), 1u);  // "reward" on an interstitial closed nothing
  // The showing survived all the refusals, and the plain command still ends it.
  EXPECT_EQ(network->control({"close"}), "");
}

TEST_F(SimulatedAdNetwork, AutoCloseEndsAShowingByItselfWithTheReward) {
  network->control({"latency", "0"});
  network->control({"autoclose", "2"});
  auto rewarded = network->createRewarded("sim-test-rewarded");
  rewarded->onUserEarnedReward.add(this,
                                   [&](const engine::Reward&) { events.push_back("reward"); });
  rewarded->onClosed.add(this, [&] { events.push_back("closed"); });
  rewarded->load(request());
  frames(1);
  rewarded->show();
  // 110 frames are about 1.83 s, inside the 2 s of `autoclose`; the next 20 bring it to 2.17 s.
  frames(110);
  EXPECT_TRUE(events.empty());
  frames(20);
  EXPECT_EQ(events, (std::vector<std::string>{"reward", "closed"}));
}

TEST_F(SimulatedAdNetwork, AHandlerMayDropItsAdvertAndUnhookWhileItIsRaised) {
  network->control({"latency", "0"});
  std::shared_ptr<engine::InterstitialAd> ad = network->createInterstitial("a");
  // Watches the first advert without owning it, to show that nothing keeps it alive once the raise
  // is over.
  std::weak_ptr<engine::InterstitialAd> watch = ad;
  // Its address is the second handler's key and its value counts that handler's calls.
  int later = 0;
  // The handler removes itself while running, then destroys the advert and drops its last owner
  // here. The raise must get through that and still reach the second handler.
  ad->onClosed.add(this, [&] {
    ad->onClosed.remove(this);
    ad->destroy();
    ad = network->createInterstitial("b");  // the last owner lets go of the first
  });
  ad->onClosed.add(&later, [&] { ++later; });
  ad->load(request());
  frames(1);
  ad->show();
  network->control({"close"});
  frames(1);
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(later, 1);  // still hooked when its turn came
  EXPECT_EQ(ad->unit(), "b");
  // Making "b" came after the destroy yet left no entry, so creating an advert is not reported.
  EXPECT_EQ(calls.back()["op"], "destroy");
  EXPECT_TRUE(errors.empty());
}

TEST_F(SimulatedAdNetwork, ADestroyedAdvertRaisesNothingAndOutlivingTheNetworkIsHarmless) {
  auto ad = network->createInterstitial("a");
  ad->onLoaded.add(this, [&] { events.push_back("loaded"); });
  ad->load(request());
  // Destroyed while its answer is still pending; the 60 frames below are twice the latency.
  ad->destroy();
  frames(60);
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(ad->isLoaded());

  auto banner = network->createBanner("sim-test-banner", engine::AdSize::SmartBanner,
                                      engine::AdPosition::Top);
  network.reset();
  // Counted after the network is gone, so anything its end reports is not blamed on the banner.
  const size_t before = calls.size();
  banner->load(request());
  banner->show();
  frames(60);
  EXPECT_EQ(calls.size(), before);
}

TEST_F(SimulatedAdNetwork, ABannerShowsOnceLoadedUnlessHidden) {
  network->control({"latency", "0"});
  auto banner = network->createBanner("sim-test-banner", engine::AdSize::SmartBanner,
                                      engine::AdPosition::Top);
  // A banner needs no `show` to appear: loading is enough, one frame later. With no extras the
  // report holds an empty object rather than leaving the key out.
  banner->load(request(false));
  EXPECT_EQ(calls.back()["position"], "top");
  EXPECT_EQ(calls.back()["extras"], nlohmann::json::object());
  EXPECT_FALSE(network->bannerVisible());
  frames(1);
  EXPECT_TRUE(network->bannerVisible());
  banner->hide();
  EXPECT_FALSE(network->bannerVisible());
  EXPECT_EQ(calls.back()["op"], "hide");
  banner->show();
  EXPECT_TRUE(network->bannerVisible());
}

// A load made again before the first answers: only the answer to the latest counts.
TEST_F(SimulatedAdNetwork, AnAnswerToASupersededLoadIsIgnored) {
  auto ad = network->createInterstitial("sim-test-interstitial-1");
  ad->onLoaded.add(this, [&] { events.push_back("loaded"); });
  ad->onFailedToLoad.add(this, [&](const engine::AdError&) { events.push_back("failed"); });
  network->control({"fill", "off"});
  ad->load(request());  // will answer "no fill" after 0.5 s
  // The first answer falls due at 0.5 s and the second at about 0.67 s. The 60 frames after the
  // second load run past both, so a late "failed" would be seen.
  frames(10);
  network->control({"fill", "on"});
  ad->load(request());  // supersedes it
  frames(60);
  EXPECT_EQ(events, std::vector<std::string>{"loaded"});
  EXPECT_TRUE(ad->isLoaded());
}

}  // namespace
