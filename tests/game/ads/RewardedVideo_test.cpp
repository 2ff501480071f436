/*
 * Checks the rewarded advert component on copies added to the level selection scene. The first
 * copy to start schedules a single load one second later, and the advert it brings can be shown
 * through another copy, while the success line names the copy that loaded it. The tests add the
 * copies, let time pass and then compare the load requests and log lines. A used, failed or lost
 * advert is not replaced.
 */
#include "game/ads/RewardedVideo.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/session_fixture.h"

namespace {

using testing_support::logTexts;
using testing_support::run;

// A scene kind's copy of the component on a fresh object of the current scene.
RewardedVideo& addCopy(app::Session& s, RewardedVideo::ActiveScene scene) {
  auto& rv = s.engine().createObject("RewardedVideo").addComponent<RewardedVideo>();
  // Set before the next frame is run, so the component already has its scene kind when it starts.
  rv.activeScene = scene;
  return rv;
}

int countLog(const app::Session& s, const std::string& text) {
  auto lines = logTexts(s);
  return static_cast<int>(std::count(lines.begin(), lines.end(), text));
}

std::vector<nlohmann::json> rewardedLoads(const app::Session& s) {
  auto out = s.linesOf("ads");
  // Keeps the whole JSON line, because the tests also look at unit, keywords and extras.
  std::erase_if(out, [](const nlohmann::json& l) {
    return !(l["op"] == "load" && l["format"] == "rewarded");
  });
  return out;
}

// Level selection: no ad service, no consent, so anything loaded is this component's.
class RewardedVideoTest : public ::testing::Test {
 protected:
  app::Session s{testing_support::sceneOptions("1_Levels")};
  // A latency above zero leaves a gap between request and answer in which an advert can be shown
  // too early.
  void SetUp() override { run(s, {"ads latency 0.2"}); }
};

TEST_F(RewardedVideoTest, TheFirstCopyLoadsOnceASecondLaterWithTheKeywordOnly) {
  addCopy(s, RewardedVideo::ActiveScene::Selection);
  addCopy(s, RewardedVideo::ActiveScene::Gameplay);
  run(s, {"frames 1", "call RewardedVideo.ShowRewardedAd"});
  EXPECT_EQ(logTexts(s).back(), "Rewarded ad is not ready yet");
  run(s, {"wait 0.9"});
  EXPECT_TRUE(rewardedLoads(s).empty());
  // Brings the total to about 1.1 seconds: at 0.9 nothing was requested, so the load falls around
  // the one-second mark.
  run(s, {"wait 0.2"});
  auto loads = rewardedLoads(s);
  ASSERT_EQ(loads.size(), 1u);  // the second copy schedules nothing
  EXPECT_EQ(loads[0]["unit"], "sim-test-rewarded");
  EXPECT_EQ(loads[0]["keywords"], nlohmann::json::array({"game"}));
  EXPECT_EQ(loads[0]["extras"], nlohmann::json::object());  // no consent extra, ever
  EXPECT_EQ(RewardedVideo::adUnitId, "sim-test-rewarded");
  run(s, {"call RewardedVideo.ShowRewardedAd"});  // before the load answered
  EXPECT_EQ(countLog(s, "Rewarded ad is not ready yet"), 2);

  run(s, {"wait 0.3"});
  EXPECT_EQ(countLog(s, "RewardedAdLoaded event received"), 1);
}

TEST_F(RewardedVideoTest, TheRewardNamesTheLoadingCopyAndAShownAdvertIsUsedUp) {
  addCopy(s, RewardedVideo::ActiveScene::Level);
  RewardedVideo& other = addCopy(s, RewardedVideo::ActiveScene::Gameplay);
  run(s, {"wait 1.5"});
  // Shown through the second copy, yet the reward is logged as LS, the kind of the first, which
  // made the request.
  other.ShowRewardedAd();
  run(s, {"frames 1"});
  EXPECT_EQ(countLog(s, "RewardedAdOpening event received"), 1);
  run(s, {"ads reward", "frames 1"});
  EXPECT_EQ(countLog(s, "onSuccess: LS"), 1);
  EXPECT_EQ(countLog(s, "onSuccess: GP"), 0);
  EXPECT_EQ(countLog(s, "RewardedAdClosed event received"), 1);

  run(s, {"wait 2", "call RewardedVideo.ShowRewardedAd"});
  EXPECT_EQ(logTexts(s).back(), "Rewarded ad is not ready yet");
  EXPECT_EQ(rewardedLoads(s).size(), 1u);  // no fresh advert
}

TEST_F(RewardedVideoTest, ClosingWithoutTheRewardOrAnUnknownSceneKindLogsNoSuccess) {
  struct Case {
    int scene;
    const char* action;
  };
  // Kind 0 is known but its advert is closed unrewarded; 7 and -1 get the reward but lie outside
  // the known kinds 0 to 3.
  for (const Case& c : {Case{0, "ads close"}, Case{7, "ads reward"}, Case{-1, "ads reward"}}) {
    app::Session t(testing_support::sceneOptions("1_Levels"));
    addCopy(t, static_cast<RewardedVideo::ActiveScene>(c.scene));
    run(t,
        {"ads latency 0", "wait 1.2", "call RewardedVideo.ShowRewardedAd", c.action, "frames 1"});
    for (const std::string& line : logTexts(t))
      EXPECT_EQ(line.rfind("onSuccess", 0), std::string::npos) << c.scene << ": " << line;
    EXPECT_EQ(countLog(t, "RewardedAdClosed event received"), 1);
  }
}

TEST_F(RewardedVideoTest, ASceneKindLogsItsOwnLine) {
  for (int scene = 0; scene < 4; ++scene) {
    app::Session t(testing_support::sceneOptions("1_Levels"));
    addCopy(t, static_cast<RewardedVideo::ActiveScene>(scene));
    run(t, {"ads latency 0", "wait 1.2", "call RewardedVideo.ShowRewardedAd", "ads reward",
            "frames 1"});
    // Indexed by the numeric scene kind, so the order must follow the enum: 2 has to log
    // "onSuccess: LS".
    const char* expected[] = {"onSuccess: MM", "onSuccess: SS", "onSuccess: LS", "onSuccess: GP"};
    EXPECT_EQ(countLog(t, expected[scene]), 1) << scene;
  }
}

TEST_F(RewardedVideoTest, AFailedShowIsLoggedAndNothingIsReloaded) {
  addCopy(s, RewardedVideo::ActiveScene::MainMenu);
  run(s, {"ads latency 0", "wait 1.2", "ads fail-show", "call RewardedVideo.ShowRewardedAd",
          "frames 1"});
  EXPECT_EQ(countLog(s,
                     "RewardedAdFailedToShow event received with message: "
                     "The advert could not be shown"),
            1);
  EXPECT_EQ(rewardedLoads(s).size(), 1u);
}

TEST_F(RewardedVideoTest, LeavingTheSceneWithinTheSecondLosesTheLoadForGood) {
  addCopy(s, RewardedVideo::ActiveScene::Selection);
  // Escape leaves the scene before the second is over, so the scheduled load goes with it.
  run(s, {"frames 1", "key escape down", "frames 1", "key escape up", "wait 2"});
  ASSERT_EQ(s.engine().sceneName(), "0_MainMenu");
  addCopy(s, RewardedVideo::ActiveScene::MainMenu);
  run(s, {"wait 2"});
  EXPECT_TRUE(rewardedLoads(s).empty());
  // The flag belongs to the class and outlives the scene, so the copy in the menu takes the first
  // load as done and schedules none.
  EXPECT_TRUE(RewardedVideo::FirstTimeFlag);
}

}  // namespace
