// The outcome panels say why a run ended, and on a win the time left and the best;
// the best time left of each level is kept and shown on the level selection.
#include <gtest/gtest.h>

#include "game/gameplay/EndOfRun.h"
#include "game/missions/StageTables.h"
#include "game/state/BestTimes.h"
#include "gameplay_support.h"

using gameplay_test::anyObject;
using gameplay_test::controller;
using gameplay_test::runUntil;
using gameplay_test::startLevel;

namespace {

std::string reason(const app::Session& s, const std::string& panel) {
  return anyObject(s, "HUD/" + panel + "/Reason")["text"];
}

TEST(OutcomePanels, SayWhyTheRunEnded) {
  struct Case {
    int level;
    std::vector<std::string> lines;
    const char* panel;
    const char* why;
  };
  const Case cases[] = {
      {1, {"spawn Rock tag gameover", "collide Player_Truck Rock"}, "GameOver", "You crashed into an obstacle"},
      {1, {"enter Player_Truck Water1"}, "GameOver", "You drove into the water"},
      {0, {"wait 10"}, "TimeOver", "The time ran out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto s = startLevel(c.level);
    for (const std::string& l : c.lines) s->command(l);
    s->command("wait 1.5");
    EXPECT_EQ(reason(*s, c.panel), c.why);
    EXPECT_EQ(anyObject(*s, std::string("HUD/") + c.panel)["localPosition"][1], 0.0) << "panel in";
  }
  // Left the map: past its edge.
  auto s = startLevel(1);
  s->engine().find("Player_Truck").transform().setPosition({-400, 30, 1000});
  s->command("wait 1");
  EXPECT_EQ(reason(*s, "GameOver"), "You left the map");
}

// Every leg of level 1 arrived at once, after `wait` seconds of driving.
void winLevel1(app::Session& s, const char* wait) {
  s.command(wait);
  for (const stages::Arrival& a : stages::levelArrivals(1)) {
    s.command(std::string("enter ") + (a.arriving == stages::Vehicle::Car ? "Player_Car" : "Player_Truck") +
              " DeliveryPoint");
    if (a.completes) break;
    ASSERT_TRUE(runUntil(s, [&] { return !controller(s)["onetime"].get<bool>(); }, 300));
  }
  s.command("wait 1.5");
}

TEST(OutcomePanels, AWinSaysTheTimeLeftKeepsTheBestAndPlaysItsSound) {
  auto s = startLevel(1);
  winLevel1(*s, "wait 10");
  ASSERT_TRUE(GameManager::Instance().win);
  const float left = best_times::timeLeft(1);
  EXPECT_GT(left, 130);
  EXPECT_LT(left, 140);
  EXPECT_EQ(s->dump()["prefs"]["BestTimeLeft1"], left);
  const std::string clock = game::gameplay::minutesSeconds(left);
  EXPECT_EQ(reason(*s, "LevelComplete"), "Time left " + clock + ", best " + clock);
  int fanfares = 0;
  for (const auto& l : s->linesOf("event"))
    if (l["event"] == "sound" && l["object"] == "WinSound") ++fanfares;
  EXPECT_EQ(fanfares, 1);

  // A slower win keeps the best.
  s->command("press LevelComplete/Replay");
  s->command("frames 2");
  winLevel1(*s, "wait 40");
  EXPECT_EQ(best_times::timeLeft(1), left);
  EXPECT_NE(reason(*s, "LevelComplete").find("best " + clock), std::string::npos);
}

}  // namespace
