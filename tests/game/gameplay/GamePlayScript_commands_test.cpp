/*
 * Runs the pause, resume, menu, replay and next-level commands inside a live level and checks what
 * they leave behind in the session dump, the event lines and the list of scene loads. Every test
 * starts its own session and then steps it by frames of 1/60 s, so the exact frame counts are part
 * of what is asserted. The end-of-run flags live in the GameManager singleton rather than in the
 * session, so a test that forces one does so after startLevel, whose set-up clears them.
 */
#include <gtest/gtest.h>

#include "gameplay_support.h"

using gameplay_test::anyObject;
using gameplay_test::clicks;
using gameplay_test::controller;
using gameplay_test::interstitialRequests;
using gameplay_test::kinematic;
using gameplay_test::localX;
using gameplay_test::sceneLoads;
using gameplay_test::startLevel;
using testing_support::object;

namespace {

// The menu is parked at local x -25 and is open at 0, so its x alone tells closed, sliding and
// open apart.
const char* kMenu = "HUD/Pause_menu";

TEST(GamePlayScriptCommands, PauseFreezesBothVehiclesHidesTheHudAndOpensTheMenu) {
  auto s = startLevel(1);
  // The truck must start out released, otherwise the kinematic check after the pause would pass
  // without the pause doing anything.
  ASSERT_FALSE(kinematic(*s, "Player_Truck"));
  testing_support::run(*s, {"wait 1", "press Pause"});
  EXPECT_EQ(clicks(*s), 1);
  nlohmann::json d = s->dump();
  EXPECT_EQ(d["audioPaused"], true);
  EXPECT_EQ(d["timeScale"], 1.0);  // the clock runs on
  EXPECT_TRUE(kinematic(*s, "Player_Truck"));
  EXPECT_TRUE(kinematic(*s, "Player_Car"));
  EXPECT_EQ(controller(*s)["onetime"], true);
  EXPECT_FALSE(anyObject(*s, "HUD/Map")["active"].get<bool>());
  // The click stays audible under the audio pause.
  EXPECT_EQ(s->linesOf("event").back()["audible"], true);

  // Half of the 60 frames: -25 + 25 * 30/60 = -12.5.
  s->command("frames 30");
  EXPECT_NEAR(localX(*s, kMenu), -12.5f, 1e-3);  // linear, 1 s
  s->command("frames 30");
  EXPECT_EQ(localX(*s, kMenu), 0.0f);
  EXPECT_EQ(anyObject(*s, kMenu)["localPosition"][1], 0.0);
}

TEST(GamePlayScriptCommands, PauseAfterAnEndOfRunFreezesButOpensNoMenu) {
  for (const char* flag : {"gameover", "timeover", "win"}) {
    SCOPED_TRACE(flag);
    auto s = startLevel(1);
    GameManager& gm = GameManager::Instance();
    std::string f = flag;
    (f == "gameover" ? gm.gameover : f == "timeover" ? gm.timeover : gm.win) = true;
    // The wait outlasts the 1 s slide, so a menu that had wrongly started to open would be at 0 by
    // now instead of still at -25.
    testing_support::run(*s, {"wait 1", "call GamePlayScript.btnPause", "wait 1.5"});
    EXPECT_EQ(s->dump()["audioPaused"], true);
    EXPECT_TRUE(kinematic(*s, "Player_Truck"));
    EXPECT_TRUE(kinematic(*s, "Player_Car"));
    EXPECT_EQ(localX(*s, kMenu), -25.0f);
    EXPECT_TRUE(object(*s, "Map")["active"].get<bool>());
    EXPECT_EQ(controller(*s)["onetime"], false);
  }
}

TEST(GamePlayScriptCommands, ResumeReleasesOnlyTheDrivenVehicleAndShowsTheHudAfterTheSlide) {
  // Level 1 drives the truck and level 8 the car, so both outcomes of the release are covered; the
  // vehicle not driven has to stay kinematic.
  for (int level : {1, 8}) {
    SCOPED_TRACE(level);
    const bool car = level == 8;
    auto s = startLevel(level);
    testing_support::run(*s, {"wait 1", "press Pause", "wait 1.5", "press Pause_menu/Resume"});
    EXPECT_EQ(clicks(*s), 2);
    EXPECT_EQ(s->dump()["audioPaused"], false);  // at once
    EXPECT_EQ(kinematic(*s, "Player_Truck"), car);
    EXPECT_EQ(kinematic(*s, "Player_Car"), !car);

    // The countdown stands still while onetime is true, so this value must survive the whole slide
    // unchanged.
    const float count = controller(*s)["Count"];
    s->command("frames 41");  // 0.7 s is 42 frames
    EXPECT_GT(localX(*s, kMenu), -25.0f);
    EXPECT_EQ(controller(*s)["onetime"], true);
    EXPECT_EQ(controller(*s)["Count"], count);
    s->command("frames 1");
    EXPECT_EQ(localX(*s, kMenu), -25.0f);
    EXPECT_EQ(controller(*s)["onetime"], false);
    EXPECT_TRUE(object(*s, "Map")["active"].get<bool>());
    EXPECT_EQ(gameplay_test::alpha(*s, "Gas"), 1.0f);
    // One more frame gives the countdown a full step after onetime was cleared, whichever of the
    // two came first within the previous frame.
    s->command("frames 1");
    EXPECT_LT(controller(*s)["Count"].get<float>(), count);
  }
}

// The two slides overlap: the opening would end 1 s after the pause, the closing at 0.1 + 0.7 =
// 0.8 s. If resume left the opening slide running, that one would finish last and leave the menu
// at 0.
TEST(GamePlayScriptCommands, ResumeWhileTheMenuIsStillOpeningEndsWithTheMenuAway) {
  auto s = startLevel(1);
  testing_support::run(
      *s, {"wait 1", "press Pause", "frames 6", "call GamePlayScript.btnResume", "wait 2"});
  EXPECT_EQ(localX(*s, kMenu), -25.0f);
  EXPECT_EQ(controller(*s)["onetime"], false);
  EXPECT_NEAR(object(*s, "TimerBg")["position"][1].get<float>(), 2.5f, 1e-4);
}

TEST(GamePlayScriptCommands, MenuShowsALoadingPanelAsksForAnAdvertAt2sAndLeavesAt4s) {
  struct Case {
    engine::Reachability net;
    // Starts from level 0, whose 10 s run out, so that the command is given in a game already
    // frozen by time-over.
    bool afterTimeOver;
    const char* panel;
  };
  for (const Case& c : {Case{engine::Reachability::LocalArea, false, "HUD/LoadingAd"},
                        Case{engine::Reachability::Carrier, false, "HUD/LoadingAd"},
                        Case{engine::Reachability::NotReachable, false, "HUD/Loading"},
                        Case{engine::Reachability::LocalArea, true, "HUD/LoadingAd"}}) {
    SCOPED_TRACE(std::string(c.panel) + (c.afterTimeOver ? " after time-over" : ""));
    auto s = startLevel(c.afterTimeOver ? 0 : 1, 1.0f / 60, c.net);
    if (c.afterTimeOver) {
      s->command("wait 12");  // 10 s run out, frozen, its advert asked for
      ASSERT_EQ(s->dump()["timeScale"], 0.0);
    }
    // In the time-over case one advert has been asked for already, so the checks below count from
    // here and not from zero.
    const int before = interstitialRequests(*s);
    s->command("call GamePlayScript.btnMenu");
    const double pressed = s->engine().time().realtime();
    EXPECT_EQ(s->dump()["timeScale"], 1.0);
    EXPECT_EQ(clicks(*s), 1);
    const bool online = c.net != engine::Reachability::NotReachable;
    EXPECT_EQ(anyObject(*s, "HUD/LoadingAd")["active"].get<bool>(), online);
    EXPECT_EQ(anyObject(*s, "HUD/Loading")["active"].get<bool>(), !online);

    // Stopping one frame short and then stepping once pins the request to frame 120 exactly; a
    // wait of 2 s would also accept an early one.
    s->command("frames 119");  // 2 s are 120 frames
    EXPECT_EQ(interstitialRequests(*s), before);
    s->command("frames 1");
    EXPECT_EQ(interstitialRequests(*s), before + 1);
    EXPECT_NEAR(s->engine().time().realtime() - pressed, 2.0, 1e-3);

    // 120 + 119 = 239 frames since the command, one short of 4 s, so the gameplay scene must still
    // be there.
    s->command("frames 119");
    EXPECT_EQ(s->engine().sceneName(), "2_GamePlay");
    s->command("frames 2");  // asked for at 4 s, done one frame on
    EXPECT_EQ(s->engine().sceneName(), "0_MainMenu");
    EXPECT_EQ(sceneLoads(*s), std::vector<std::string>{"0_MainMenu/async"});
    EXPECT_EQ(interstitialRequests(*s), before + 1);
  }
}

TEST(GamePlayScriptCommands, MenuPressedBeforeAFreezeFallsStillLeavesUnfrozen) {
  // Time-over: the panel's buttons are live while it slides in, a second before the
  // freeze.
  auto s = startLevel(0);
  // Press comes 0.5 s after time-over and the freeze 1 s after it, so the time scale that the
  // command set to 1 is put back to 0 while the menu's delay is running. The delay has to go on
  // regardless and the time scale has to be 1 again on leaving.
  ASSERT_TRUE(gameplay_test::runUntil(*s, [] { return GameManager::Instance().timeover; }));
  testing_support::run(*s, {"frames 30", "press TimeOver/Menu", "wait 1"});
  ASSERT_EQ(s->dump()["timeScale"], 0.0);  // the freeze fell after the command
  s->command("wait 3.1");
  EXPECT_EQ(s->engine().sceneName(), "0_MainMenu");
  EXPECT_EQ(s->dump()["timeScale"], 1.0);
}

TEST(GamePlayScriptCommands, ReplayReloadsAtOnceWithoutAnAdvert) {
  auto s = startLevel(3);
  testing_support::run(*s, {"wait 12"});
  // Freeze and silence are set by hand, so the checks below show that replay itself undoes both.
  s->engine().time().setTimeScale(0);
  s->engine().platform().setAudioPaused(true);
  const uint64_t frame = s->engine().time().frameCount();
  testing_support::run(*s, {"call GamePlayScript.btnReplay", "frames 1"});
  ASSERT_EQ(sceneLoads(*s), std::vector<std::string>{"2_GamePlay/single"});
  EXPECT_EQ(s->linesOf("event").back()["frame"], frame + 1);
  EXPECT_EQ(clicks(*s), 1);
  nlohmann::json d = s->dump();
  EXPECT_EQ(d["timeScale"], 1.0);
  EXPECT_EQ(d["audioPaused"], false);
  s->command("frames 1");  // the reloaded scene starts level 3 again
  EXPECT_EQ(gameplay_test::timerText(*s), "02:39");
  // Longer than the 2 s after which the menu command asks for its advert, so a delayed request
  // would show up here as well.
  s->command("wait 5");
  EXPECT_EQ(interstitialRequests(*s), 0);
}

TEST(GamePlayScriptCommands, NextLevelStoresTheStoredLevelPlusOneAndGoesToLevelSelection) {
  // Level 8 is the last with a row, and the stored number still goes up to 9 without being capped
  // or wrapped.
  for (int level : {3, 8}) {
    SCOPED_TRACE(level);
    auto s = startLevel(level);
    s->engine().time().setTimeScale(0);  // as after a crash that followed a win
    testing_support::run(*s, {"call GamePlayScript.btnNextLevel"});
    nlohmann::json d = s->dump();
    EXPECT_EQ(d["prefs"]["levelConditions"], level + 1);
    EXPECT_EQ(d["timeScale"], 1.0);
    EXPECT_EQ(clicks(*s), 1);
    s->command("frames 2");
    EXPECT_EQ(sceneLoads(*s), std::vector<std::string>{"1_Levels/async"});
  }
}

}  // namespace
