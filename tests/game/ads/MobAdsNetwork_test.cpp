/*
 * Runs the ad service inside scripted sessions of the game and checks the ads calls it makes, the
 * lines it logs and the counters and flags it leaves. Commands go in through run, which also steps
 * the frames and sets the simulated network, latency and fill; calls then turns the session's ads
 * lines into short strings that the tests compare in order. The service instance, its adverts and
 * the banner flag are reached through the class, not through an object. Preferences, latency and
 * network state have to be in place before the first frame, because initialisation begins there.
 */
#include "game/ads/MobAdsNetwork.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/session_fixture.h"

namespace {

using testing_support::logTexts;
using testing_support::run;

// "op format unit" of every ads call so far, in order.
std::vector<std::string> calls(const app::Session& s) {
  std::vector<std::string> out;
  for (const auto& l : s.linesOf("ads")) {
    std::string c = l["op"];
    // An initialize line carries neither field and stays a bare word, while a load becomes, for
    // example, "load banner sim-test-banner".
    if (l.contains("format")) c += " " + l["format"].get<std::string>();
    if (l.contains("unit")) c += " " + l["unit"].get<std::string>();
    out.push_back(c);
  }
  return out;
}

// Matches whole strings, so x has to include the format and unit of a load or show: "load
// rewarded" alone would count nothing.
size_t count(const std::vector<std::string>& v, const std::string& x) {
  return static_cast<size_t>(std::count(v.begin(), v.end(), x));
}

// Needs the complete text of a line, not a part of it, and says nothing about when or how often it
// was logged.
bool logged(const app::Session& s, const std::string& text) {
  auto lines = logTexts(s);
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// Dereferences the instance, so it may be used only in a session whose scene has brought a
// service; started directly, level selection has none.
MobAdsNetwork& service() { return *MobAdsNetwork::instance; }

// Listed in rotation order: interstitialCounter 0, 1 and 2 stand for kA, kB and kC.
constexpr const char* kA = "sim-test-interstitial-1";
constexpr const char* kB = "sim-test-interstitial-2";
constexpr const char* kC = "sim-test-interstitial-3";

// The main menu with the policy accepted earlier: the service starts in the first
// frame; with latency 0 its first adverts are loaded after three frames.
class MobAdsNetworkTest : public ::testing::Test {
 protected:
  app::Session s{testing_support::sceneOptions("0_MainMenu")};
  // Returns void because the ASSERT macros leave the function with a plain return.
  void startInitialised() {
    run(s, {"prefs set Policy int 1", "ads latency 0", "frames 3"});
    ASSERT_TRUE(service().initialized);
    ASSERT_TRUE(MobAdsNetwork::interstitial && MobAdsNetwork::interstitial->isLoaded());
  }
};

TEST_F(MobAdsNetworkTest, InitialisationLoadsTheFirstAdvertsOfEachKind) {
  startInitialised();
  // Comparing the whole list fixes the order as well: initialisation comes first, then one load
  // per format, with no further call.
  EXPECT_EQ(calls(s), (std::vector<std::string>{
                          "initialize", std::string("load interstitial ") + kA,
                          "load banner sim-test-banner", "load rewarded sim-test-rewarded"}));
  // The counter is the index of the unit last requested, so it goes from -1 to 0 with the first
  // load.
  EXPECT_EQ(service().interstitialCounter, 0);
  EXPECT_TRUE(MobAdsNetwork::isBannerCreated);
  EXPECT_TRUE(logged(s, "Package Name IS :com.relayhaul.game"));
  for (const char* line : {"HandleInterstitialLoaded event received",
                           "HandleAdLoaded event received", "RewardedAdLoaded event received"})
    EXPECT_TRUE(logged(s, line)) << line;
}

TEST_F(MobAdsNetworkTest, ALaterMenuCopyDestroysItselfAndLeavesTheServiceAsItWas) {
  startInitialised();
  // Address and advert are kept before leaving the menu, so that the checks below can tell the
  // same service from an equal-looking new one.
  MobAdsNetwork* first = MobAdsNetwork::instance.get();
  auto loaded = MobAdsNetwork::interstitial;
  // Play leads to level selection and the escape key back, which loads the menu scene again
  // together with its own copy of the service.
  run(s, {"call MainMenuEfftecs.btnPlay", "frames 2", "key escape down", "frames 1",
          "key escape up", "frames 3"});
  ASSERT_EQ(s.engine().sceneName(), "0_MainMenu");

  // Objects are counted because the instance alone would not reveal a second copy still alive in
  // the scene.
  int copies = 0;
  for (engine::GameObject* o : s.engine().objects())
    if (o->tryGet<MobAdsNetwork>()) ++copies;
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(MobAdsNetwork::instance.get(), first);
  EXPECT_EQ(MobAdsNetwork::interstitial, loaded);
  EXPECT_TRUE(loaded->isLoaded());
  EXPECT_EQ(count(calls(s), "initialize"), 1u);  // the menu's InitializeAds did nothing
  auto lines = logTexts(s);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Package Name IS :com.relayhaul.game"), 1);
}

TEST_F(MobAdsNetworkTest, OfflineItRetriesEveryFiveRealSecondsUntilTheNetworkReturns) {
  s.engine().time().setTimeScale(0);  // the retry counts real time
  // The explicit InitializeAds is a second request while the service is already waiting for the
  // network; twelve seconds leave room for two retries.
  run(s, {"prefs set Policy int 1", "net none", "frames 1", "call MobAdsNetwork.InitializeAds",
          "wait 12"});
  EXPECT_TRUE(calls(s).empty());
  // Set while a request to initialise is waiting for the network; it drops back to false once
  // initialisation is done.
  EXPECT_TRUE(service().initializedCalled);

  run(s, {"net lan"});
  const double back = s.engine().time().realtime();
  run(s, {"wait 5"});
  auto ads = s.linesOf("ads");
  ASSERT_FALSE(ads.empty());
  EXPECT_EQ(ads[0]["op"], "initialize");
  // The network may return at any point between two retries, so five seconds is the upper bound
  // and not the expected delay.
  EXPECT_LE(ads[0]["realtime"].get<double>() - back, 5.0);
  // Six seconds is longer than one retry interval, so a second chain started by the explicit
  // request would show up as another initialize.
  run(s, {"wait 6"});
  EXPECT_EQ(count(calls(s), "initialize"), 1u);  // one retry chain, however often it was asked
  EXPECT_TRUE(service().initialized);
  EXPECT_FALSE(service().initializedCalled);
}

TEST(MobAdsNetwork, RequestsAreNonPersonalisedUnlessConsentIsOne) {
  struct Case {
    const char* consent;  // null: absent
    bool npa;
  };
  // Just the value 1 counts as consent: an absent preference, 0 and even 2 all give the
  // non-personalised request.
  for (const Case& c : {Case{nullptr, true}, Case{"0", true}, Case{"2", true}, Case{"1", false}}) {
    app::Session s(testing_support::sceneOptions("0_MainMenu"));
    run(s, {"prefs set Policy int 1", "ads latency 0"});
    // Set before the frames are run, because the first loads already read the consent.
    if (c.consent) run(s, {std::string("prefs set ConsentSet int ") + c.consent});
    run(s, {"frames 3"});
    auto loads = s.linesOf("ads");
    // Drops the initialize line, leaving one load for each of the three formats.
    std::erase_if(loads, [](const nlohmann::json& l) { return l["op"] != "load"; });
    ASSERT_EQ(loads.size(), 3u);
    for (const auto& l : loads) {
      EXPECT_EQ(l["keywords"], nlohmann::json::array({"game"}));
      // Without consent the extras hold npa as the string "1"; with consent the object is empty,
      // not npa with another value.
      EXPECT_EQ(l["extras"], c.npa ? nlohmann::json({{"npa", "1"}}) : nlohmann::json::object())
          << (c.consent ? c.consent : "absent") << " " << l["format"];
    }
  }
}

TEST_F(MobAdsNetworkTest, ConsentIsReadAgainForEveryRequest) {
  startInitialised();
  // The load is the last ads call this command causes, so back() is the request made under the new
  // value; 7 is not 1 and therefore gives npa.
  run(s, {"prefs set ConsentSet int 7", "call MobAdsNetwork.CreateAndLoadRewardedAd"});
  EXPECT_EQ(s.linesOf("ads").back()["extras"], nlohmann::json({{"npa", "1"}}));
  run(s, {"prefs set ConsentSet int 1", "call MobAdsNetwork.CreateAndLoadRewardedAd"});
  EXPECT_EQ(s.linesOf("ads").back()["extras"], nlohmann::json::object());
}

TEST_F(MobAdsNetworkTest, InterstitialsRotateThroughTheUnitsAndAFailedLoadAdvancesOnTheNextShow) {
  startInitialised();
  // Returns the calls made since its previous use. The lambda is mutable because mark, the number
  // of calls already handed out, lives in its own copy and moves on each time.
  auto since = [&, mark = size_t{0}]() mutable {
    auto all = calls(s);
    std::vector<std::string> out(all.begin() + static_cast<long>(mark), all.end());
    mark = all.size();
    return out;
  };
  // Discards the calls of the initialisation, so the next result starts with the first show.
  since();

  run(s, {"call MobAdsNetwork.ShowInterstitial", "frames 1"});
  EXPECT_EQ(since(), std::vector<std::string>{std::string("show interstitial ") + kA});
  EXPECT_TRUE(logged(s, "HandleInterstitialOpened event received"));

  // A closes: B loads, and the network has nothing for it.
  run(s, {"ads fill off", "ads close", "frames 2"});
  // Closing destroys the used advert before the next unit is requested, so the order of the two
  // entries matters.
  EXPECT_EQ(since(), (std::vector<std::string>{std::string("destroy interstitial ") + kA,
                                               std::string("load interstitial ") + kB}));
  EXPECT_TRUE(logged(s, "HandleInterstitialClosed event received"));
  EXPECT_TRUE(logged(s, std::string("HandleInterstitialFailedToLoad event received with message: "
                                    "No fill: no advert for unit ") +
                            kB));
  // The counter advances with the request, not with its success: it is already 1 although B failed
  // to load.
  EXPECT_EQ(service().interstitialCounter, 1);

  // Nothing loaded: the next show shows nothing and loads C.
  run(s, {"ads fill on", "call MobAdsNetwork.ShowInterstitial", "frames 1"});
  // The failed B is still held as an object, so it is destroyed before the index goes from 1 to 2.
  EXPECT_EQ(since(), (std::vector<std::string>{std::string("destroy interstitial ") + kB,
                                               std::string("load interstitial ") + kC}));
  EXPECT_EQ(service().interstitialCounter, 2);

  // C is shown and closed: the counter wraps and A loads again.
  run(s, {"call MobAdsNetwork.ShowInterstitial", "ads close", "frames 1"});
  EXPECT_EQ(since(), (std::vector<std::string>{std::string("show interstitial ") + kC,
                                               std::string("destroy interstitial ") + kC,
                                               std::string("load interstitial ") + kA}));
  // After index 2 the next would be 3, the size of the list, so it returns to 0.
  EXPECT_EQ(service().interstitialCounter, 0);
}

TEST_F(MobAdsNetworkTest, AnEmptyUnitListIsReportedInsteadOfRotatingForEver) {
  // Cleared before any frame is run, so that initialisation itself already meets the empty list.
  service().InterstitialIds.clear();
  run(s, {"prefs set Policy int 1", "ads latency 0", "frames 3",
          "call MobAdsNetwork.ShowInterstitial"});
  EXPECT_EQ(count(calls(s), "load banner sim-test-banner"), 1u);  // the rest still starts
  for (const std::string& c : calls(s)) EXPECT_EQ(c.find("interstitial"), std::string::npos) << c;
  EXPECT_EQ(logTexts(s, "error").size(), 2u);  // at initialisation and at the show
}

TEST_F(MobAdsNetworkTest, ShowInterstitialBeforeInitialisationDoesNothing) {
  // With a latency of one second the initialisation is asked for but not yet answered when the
  // show arrives.
  run(s, {"prefs set Policy int 1", "ads latency 1", "frames 1"});
  run(s, {"call MobAdsNetwork.ShowInterstitial", "frames 1"});
  EXPECT_EQ(calls(s), std::vector<std::string>{"initialize"});
  // Still the starting value: the early show neither requested a unit nor advanced the rotation.
  EXPECT_EQ(service().interstitialCounter, -1);
}

TEST_F(MobAdsNetworkTest, ShowInterstitialWhileLoadingDestroysItAndLoadsTheNextUnit) {
  // One frame fewer than startInitialised, so the service is initialised and has requested its
  // adverts, but they have not arrived.
  run(s, {"prefs set Policy int 1", "ads latency 0", "frames 2", "ads latency 1"});
  ASSERT_TRUE(service().initialized);
  ASSERT_FALSE(MobAdsNetwork::interstitial->isLoaded());
  run(s, {"call MobAdsNetwork.ShowInterstitial"});
  auto c = calls(s);
  // Looks at the last two calls only; the loads of the initialisation stand before them.
  EXPECT_EQ(std::vector<std::string>(c.end() - 2, c.end()),
            (std::vector<std::string>{std::string("destroy interstitial ") + kA,
                                      std::string("load interstitial ") + kB}));
  EXPECT_EQ(count(c, std::string("show interstitial ") + kA), 0u);
}

TEST_F(MobAdsNetworkTest, ALoadedInterstitialIsShownEvenJustAfterTheNetworkWentAway) {
  startInitialised();
  // A loaded advert needs no network any more, so being offline must not stop the show.
  run(s, {"net none", "call MobAdsNetwork.ShowInterstitial"});
  EXPECT_EQ(calls(s).back(), std::string("show interstitial ") + kA);
  // Closing reloads whatever the network; offline the load fails.
  run(s, {"ads close", "frames 2"});
  EXPECT_TRUE(logged(s,
                     "HandleInterstitialFailedToLoad event received with message: "
                     "Network error: the device is offline"));
  // Offline with nothing loaded: nothing is shown and nothing requested.
  const size_t before = calls(s).size();
  // The interstitial is now held but not loaded, a state in which an online show would destroy it
  // and request the next unit. Offline the number of calls has to stay the same.
  run(s, {"call MobAdsNetwork.ShowInterstitial", "frames 1"});
  EXPECT_EQ(calls(s).size(), before);
}

TEST_F(MobAdsNetworkTest, ABannerThatLoadsAfterHideBannerIsHidden) {
  run(s, {"prefs set Policy int 1", "ads latency 0", "frames 2", "ads latency 0.5"});
  ASSERT_TRUE(service().initialized);
  ASSERT_TRUE(MobAdsNetwork::isBannerCreated);  // a request counts as on screen
  run(s, {"call MobAdsNetwork.HideBanner"});
  // The hide is passed on at once, although the banner is still loading.
  EXPECT_EQ(calls(s).back(), "hide banner sim-test-banner");
  EXPECT_FALSE(MobAdsNetwork::isBannerCreated);
  run(s, {"wait 1"});
  EXPECT_TRUE(logged(s, "HandleAdLoaded event received"));
  EXPECT_EQ(calls(s).back(), "hide banner sim-test-banner");
  // One hide came from the call and one from the load's arrival, which finds the remembered status
  // at Hide and hides the banner again.
  EXPECT_EQ(count(calls(s), "hide banner sim-test-banner"), 2u);
  EXPECT_FALSE(MobAdsNetwork::isBannerCreated);
  EXPECT_EQ(service().statusOfBanner, BannerStatus::Hide);

  run(s, {"call MobAdsNetwork.ShowBanner"});
  EXPECT_EQ(calls(s).back(), "show banner sim-test-banner");
  EXPECT_TRUE(MobAdsNetwork::isBannerCreated);
  run(s, {"call MobAdsNetwork.ShowBanner"});  // already on screen
  EXPECT_EQ(count(calls(s), "show banner sim-test-banner"), 1u);
}

TEST_F(MobAdsNetworkTest, BannerCallsBeforeInitialisationOnlyRememberTheWish) {
  // The policy preference is not set here, so not even initialize is called. Of the two wishes the
  // later one, Show, is kept.
  run(s, {"call MobAdsNetwork.HideBanner", "call MobAdsNetwork.ShowBanner", "frames 1"});
  EXPECT_TRUE(calls(s).empty());
  EXPECT_EQ(service().statusOfBanner, BannerStatus::Show);
}

// Counts how often each callback ran; a plain closing must change neither number.
struct Outcome {
  int success = 0, fail = 0;
};

TEST_F(MobAdsNetworkTest, RewardedAdvertsReportSuccessFailureAndPlainClosing) {
  startInitialised();
  Outcome o;
  // The callbacks hold o by reference, so o has to live until the advert shown last has ended.
  auto show = [&] { service().ShowRewardedAd([&] { ++o.success; }, [&] { ++o.fail; }); };
  // Includes the load made at initialisation, so the total is one more than the number of adverts
  // used up.
  auto rewardedLoads = [&] { return count(calls(s), "load rewarded sim-test-rewarded"); };

  show();
  EXPECT_EQ(calls(s).back(), "show rewarded sim-test-rewarded");
  run(s, {"frames 1"});
  EXPECT_TRUE(logged(s, "RewardedAdOpening event received"));
  run(s, {"ads reward", "frames 1"});
  EXPECT_EQ(o.success, 1);
  EXPECT_EQ(o.fail, 0);
  EXPECT_TRUE(logged(s, "RewardedAdClosed event received"));
  EXPECT_EQ(rewardedLoads(), 2u);  // a fresh one at once

  // Gives the fresh request a frame to be answered; without it the next show would find nothing
  // loaded and report a failure.
  run(s, {"frames 1"});
  show();
  run(s, {"ads close", "frames 1"});  // closed before the reward
  EXPECT_EQ(o.success, 1);
  EXPECT_EQ(o.fail, 0);
  EXPECT_EQ(rewardedLoads(), 3u);

  run(s, {"frames 1"});
  show();
  // A failed show runs the fail callback and, like a closing, requests the next advert: the fourth
  // load.
  run(s, {"ads fail-show", "frames 1"});
  EXPECT_EQ(o.fail, 1);
  EXPECT_TRUE(logged(s,
                     "RewardedAdFailedToShow event received with message: "
                     "The advert could not be shown"));
  EXPECT_EQ(rewardedLoads(), 4u);
}

TEST_F(MobAdsNetworkTest, RewardedWithNothingLoaded) {
  startInitialised();
  Outcome o;
  // Still loading: Fail at once, a fresh request, and the not-ready line.
  run(s, {"ads latency 5", "call MobAdsNetwork.CreateAndLoadRewardedAd"});
  service().ShowRewardedAd([&] { ++o.success; }, [&] { ++o.fail; });
  EXPECT_EQ(o.fail, 1);
  // The first load came from initialisation, the second from the command above and the third from
  // the show that found nothing ready.
  EXPECT_EQ(count(calls(s), "load rewarded sim-test-rewarded"), 3u);
  EXPECT_TRUE(logged(s, "Rewarded ad is not ready yet"));

  // Offline with no advert at all: Fail, nothing requested, nothing logged.
  MobAdsNetwork::rewardedAd.reset();
  run(s, {"net none"});
  // Both totals are taken before the call, so that a request or a log line would each be noticed.
  const size_t ads = calls(s).size(), lines = logTexts(s).size();
  service().ShowRewardedAd([&] { ++o.success; }, [&] { ++o.fail; });
  EXPECT_EQ(o.fail, 2);
  EXPECT_EQ(calls(s).size(), ads);
  EXPECT_EQ(logTexts(s).size(), lines);

  // The form without callbacks has no fail action to run, and it logs the line even when offline
  // with no advert.
  run(s, {"call MobAdsNetwork.ShowRewardedAd"});
  EXPECT_EQ(logTexts(s).back(), "Rewarded ad is not ready yet");
}

TEST_F(MobAdsNetworkTest, AFailActionMayAskForAnotherAdvert) {
  startInitialised();
  int fails = 0;
  run(s, {"ads latency 5", "call MobAdsNetwork.CreateAndLoadRewardedAd"});
  // Named as a std::function so that the lambda can pass itself on. It captures itself by
  // reference and has to outlive the calls.
  std::function<void()> again = [&] {
    // Asks again from inside the fail action of the call still running. The first and second
    // failures ask once more, the third stops.
    if (++fails < 3) service().ShowRewardedAd(nullptr, again);
  };
  service().ShowRewardedAd(nullptr, again);
  // No frame was run in between, so the fail actions ran directly within ShowRewardedAd.
  EXPECT_EQ(fails, 3);
}

TEST_F(MobAdsNetworkTest, RateUsOpensTheStorePageEvenWithAnEmptyPackageName) {
  service().PackageName.clear();
  run(s, {"frames 1", "call MobAdsNetwork.RateUs"});
  EXPECT_EQ(logTexts(s, "error"),
            std::vector<std::string>{"Enter a valid package name in inspector view!"});
  auto events = s.linesOf("event");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back()["event"], "open_url");
  // The error does not stop the call: the page is still opened, with nothing after the id.
  EXPECT_EQ(events.back()["url"], "market://details?id=");

  // The name is read at each call, so the change takes effect without a restart.
  service().PackageName = "com.relayhaul.game";
  run(s, {"call MobAdsNetwork.RateUs"});
  EXPECT_EQ(s.linesOf("event").back()["url"], "market://details?id=com.relayhaul.game");
}

TEST(MobAdsNetwork, WithoutAServiceACallIsOneErrorLineNotACrash) {
  app::Session s(testing_support::sceneOptions("1_Levels"));
  // The wait passes the two seconds between choosing a level and the request for an advert, which
  // is where the missing service is noticed.
  run(s, {"frames 1", "call LevelsScript.btnLevel", "wait 2.1"});
  EXPECT_FALSE(MobAdsNetwork::instance);
  auto errors = logTexts(s, "error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("MobAdsNetwork"), std::string::npos) << errors[0];
}

}  // namespace
