#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "gameplay_support.h"

using gameplay_test::controller;
using gameplay_test::interstitialRequests;
using gameplay_test::startLevel;
using gameplay_test::timerText;
using testing_support::object;

namespace {

float count(const app::Session& s) { return controller(s)["Count"]; }

TEST(GamePlayScriptCountdown, ShowsWholeMinutesAndSecondsLeftFromTheFirstFrame) {
  auto s = startLevel(1);  // 150 s
  EXPECT_EQ(timerText(*s), "02:29");
  s->command("wait 29");
  EXPECT_EQ(timerText(*s), "02:00");
  s->command("wait 1");
  EXPECT_EQ(timerText(*s), "01:59");
  EXPECT_EQ(startLevel(7)->dump("Timer")["objects"][0]["text"], "04:39");  // 280 s
}

// Frames of 1/16 s make the values exact: 10 s reaches exactly 1.0 on frame 144.
TEST(GamePlayScriptCountdown, OneSecondLeftTicksOnceMoreAndBelowOneEndsTheRunNextFrame) {
  auto s = startLevel(0, 0.0625f);  // no row: the controller's own 10 s
  s->command("frames 143");
  EXPECT_EQ(count(*s), 1.0f);
  EXPECT_EQ(timerText(*s), "00:01");
  EXPECT_FALSE(GameManager::Instance().timeover);

  s->command("frames 1");  // 1.0 is not below 1: decremented once more
  EXPECT_EQ(count(*s), 0.9375f);
  EXPECT_EQ(timerText(*s), "00:00");
  EXPECT_FALSE(GameManager::Instance().timeover);

  s->command("frames 1");  // the time-over step; the value and the text stop
  EXPECT_TRUE(GameManager::Instance().timeover);
  EXPECT_EQ(count(*s), 0.9375f);
  EXPECT_EQ(timerText(*s), "00:00");
  s->command("frames 10");
  EXPECT_EQ(count(*s), 0.9375f);
  EXPECT_EQ(timerText(*s), "00:00");
}

TEST(GamePlayScriptCountdown, StandsStillWhileTheHudIsHidden) {
  auto s = startLevel(1);
  testing_support::run(*s, {"wait 2", "call GamePlayScript.ColorChangeToZero"});
  const float before = count(*s);
  const std::string text = timerText(*s);
  s->command("wait 5");
  EXPECT_EQ(count(*s), before);
  EXPECT_EQ(timerText(*s), text);
  testing_support::run(*s, {"call GamePlayScript.ColorChangeToOne", "frames 1"});
  EXPECT_NEAR(count(*s), before - 1.0f / 60, 1e-4);
}

struct TimeOverRun {
  std::unique_ptr<app::Session> s;
  double at = 0;      // real time of the time-over frame
  double timeAt = 0;  // game time then
};

// Level 0 (10 s) run up to the frame of the time-over step.
TimeOverRun runToTimeOver(bool gameoverFirst = false) {
  TimeOverRun r{startLevel(0)};
  if (gameoverFirst) GameManager::Instance().gameover = true;
  EXPECT_TRUE(gameplay_test::runUntil(*r.s, [] { return GameManager::Instance().timeover; }));
  r.at = r.s->engine().time().realtime();
  r.timeAt = r.s->engine().time().time();
  return r;
}

TEST(GamePlayScriptCountdown, TimeOverPausesAudioAtOnceSlidesThePanelAndFreezesASecondLater) {
  TimeOverRun r = runToTimeOver();
  app::Session& s = *r.s;
  EXPECT_NEAR(r.at, 9.0 + 1.0 / 60, 1.5 / 60);  // the frame after Count fell below 1
  nlohmann::json d = s.dump("TimeOver");
  EXPECT_EQ(d["audioPaused"], true);
  EXPECT_EQ(d["timeScale"], 1.0);
  EXPECT_FALSE(gameplay_test::anyObject(s, "HUD/Map")["active"].get<bool>());  // the HUD hides
  EXPECT_EQ(gameplay_test::alpha(s, "Gas"), 0.0f);
  EXPECT_EQ(controller(s)["twotime"], true);
  EXPECT_EQ(controller(s)["onetime"], true);

  // 59 frames on: panel still sliding, time still running.
  s.command("frames 59");
  EXPECT_EQ(s.dump()["timeScale"], 1.0);
  EXPECT_GT(object(s, "TimeOver")["localPosition"][1].get<float>(), 0.0f);
  // The 60th frame: the panel arrives and time freezes in the same frame.
  s.command("frames 1");
  EXPECT_EQ(s.dump()["timeScale"], 0.0);
  EXPECT_EQ(object(s, "TimeOver")["localPosition"], nlohmann::json({0.0, 0.0, 0.0}));
  EXPECT_EQ(interstitialRequests(s), 0);

  // The advert follows 0.5 s of real time after the panel, the game frozen meanwhile.
  s.command("wait 2");
  EXPECT_EQ(interstitialRequests(s), 1);
  EXPECT_NEAR(gameplay_test::firstInterstitialAt(s), r.at + 1.5, 1e-3);
  EXPECT_NEAR(s.engine().time().time(), r.timeAt + 1.0, 1e-3);
  EXPECT_EQ(timerText(s), "00:00");

  // Once per load: nothing more however long the frozen game sits there.
  s.command("wait 10");
  EXPECT_EQ(interstitialRequests(s), 1);
}

TEST(GamePlayScriptCountdown, AfterAnotherEndOfRunTimeOverShowsNoPanelButStillFreezes) {
  for (const char* flag : {"gameover", "win"}) {
    SCOPED_TRACE(flag);
    auto s = startLevel(0);
    GameManager& gm = GameManager::Instance();
    (std::string(flag) == "gameover" ? gm.gameover : gm.win) = true;
    ASSERT_TRUE(gameplay_test::runUntil(*s, [&] { return gm.timeover; }));
    EXPECT_EQ(s->dump()["audioPaused"], true);
    EXPECT_TRUE(object(*s, "Map")["active"].get<bool>());  // HUD not hidden again
    EXPECT_EQ(gameplay_test::alpha(*s, "Gas"), 1.0f);
    s->command("wait 1");
    EXPECT_EQ(s->dump()["timeScale"], 0.0);
    s->command("wait 2");
    EXPECT_EQ(object(*s, "TimeOver")["localPosition"][1], 20.0);
    EXPECT_EQ(interstitialRequests(*s), 0);
  }
}

TEST(GamePlayScriptCountdown, ASceneWithoutTheTimeOverPanelStillEndsTheRunOnce) {
  // The gameplay scene with its "TimeOver" panel (and that panel's buttons) taken out.
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("relayhaul_no_timeover-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  // The scene's data files (terrain) come along; the scene itself is rewritten below.
  std::filesystem::copy(app::defaultSceneDir(), dir, std::filesystem::copy_options::recursive);
  std::ifstream in(app::defaultSceneDir() / "2_GamePlay.json");
  nlohmann::json scene = nlohmann::json::parse(in);
  auto& objects = scene["objects"];
  for (auto it = objects.begin(); it != objects.end();)
    it = ((*it)["id"] == "timeover" || (*it).value("parent", "") == "timeover") ? objects.erase(it)
                                                                                : it + 1;
  std::ofstream(dir / "2_GamePlay.json") << scene.dump();

  app::SessionOptions o = testing_support::sceneOptions("2_GamePlay");
  o.sceneDir = dir;
  app::Session s(o);
  testing_support::run(s, {"frames 1"});
  ASSERT_TRUE(gameplay_test::runUntil(s, [] { return GameManager::Instance().timeover; }));
  s.command("wait 3");
  std::vector<std::string> errors = testing_support::logTexts(s, "error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("TimeOver"), std::string::npos) << errors[0];
  EXPECT_EQ(s.dump()["timeScale"], 0.0);
  std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

TEST(GamePlayScriptCountdown, TimeOverAdvertReachesTheAdServiceKeptFromTheMainMenu) {
  app::Session s(testing_support::sceneOptions("0_MainMenu"));
  testing_support::run(s, {"prefs set Policy int 1", "prefs set levelConditions int 0", "wait 3"});
  s.engine().loadScene("2_GamePlay");
  testing_support::run(s, {"frames 2"});
  ASSERT_EQ(s.engine().sceneName(), "2_GamePlay");
  const size_t adsBefore = s.linesOf("ads").size();
  ASSERT_TRUE(gameplay_test::runUntil(s, [] { return GameManager::Instance().timeover; }));
  const double at = s.engine().time().realtime();
  s.command("wait 2");
  std::vector<nlohmann::json> ads = s.linesOf("ads");
  ASSERT_EQ(ads.size(), adsBefore + 1);
  EXPECT_EQ(ads.back()["op"], "show");
  EXPECT_EQ(ads.back()["format"], "interstitial");
  EXPECT_NEAR(ads.back()["realtime"].get<double>(), at + 1.5, 1e-3);
  EXPECT_EQ(interstitialRequests(s), 1);
  for (const std::string& e : testing_support::logTexts(s, "error"))
    EXPECT_NE(e, game::gameplay::kNoAdService);
}

}  // namespace
