// The game playing itself: a stored level alone when started in the gameplay scene,
// one line a leg, and a failing exit when a level ends any other way than completed.
#include <gtest/gtest.h>

#include <sstream>

#include "app/autoplay/autoplay.h"
#include "app/session/session.h"
#include "engine/core/engine.h"
#include "game/gameplay/GamePlayScript.h"
#include "support/session_fixture.h"

namespace {

engine::RoadNetwork mapRoads() {
  std::string error;
  auto roads = engine::RoadNetwork::load(
      engine::RoadNetwork::fileFor(app::defaultSceneDir(), "2_GamePlay"), error);
  EXPECT_TRUE(roads) << error;
  return roads ? *roads : engine::RoadNetwork{};
}

// Plays until the autoplay is done, at most `limit` frames.
void play(app::Session& s, app::Autoplay& a, int limit) {
  for (int i = 0; i < limit && !a.done(); ++i) {
    a.step();
    s.frames(1);
  }
}

TEST(Autoplay, InTheGameplaySceneItPlaysTheStoredLevelAlone) {
  app::Session s(testing_support::sceneOptions("2_GamePlay"));
  s.command("prefs set levelConditions int 3");
  s.command("prefs set Level int 3");
  s.command("ads autoclose 1");
  std::ostringstream out;
  app::Autoplay a(s.engine(), mapRoads(), out);
  play(s, a, 200 * 60);
  ASSERT_TRUE(a.done());
  ASSERT_EQ(a.results().size(), 1u);
  EXPECT_EQ(a.results()[0].level, 3);
  EXPECT_EQ(a.results()[0].outcome, "completed");
  EXPECT_EQ(a.results()[0].legsDone, 2);
  EXPECT_EQ(a.exitCode(), 0);
  // A line a leg: level, leg, vehicle, time left.
  const std::string text = out.str();
  EXPECT_NE(text.find("level 3  leg 1/2  truck  arrived"), std::string::npos) << text;
  EXPECT_NE(text.find("level 3  leg 2/2  car    arrived"), std::string::npos) << text;
  std::ostringstream table;
  a.printSummary(table);
  EXPECT_NE(table.str().find("all    completed"), std::string::npos) << table.str();
}

TEST(Autoplay, ALevelEndedByAHazardFailsTheRun) {
  app::Session s(testing_support::sceneOptions("2_GamePlay"));
  s.command("prefs set levelConditions int 1");
  s.command("ads autoclose 1");
  std::ostringstream out;
  app::Autoplay a(s.engine(), mapRoads(), out);
  play(s, a, 60);
  // Driven off the map: the run ends as in water.
  s.engine().find("TimerBg").get<GamePlayScript>().moveDeliveryPoint("Player_Truck", {-170, 60, 900},
                                                                      {0, 0, 0});
  play(s, a, 20 * 60);
  ASSERT_TRUE(a.done());
  ASSERT_EQ(a.results().size(), 1u);
  EXPECT_EQ(a.results()[0].outcome, "game over");
  EXPECT_EQ(a.exitCode(), 1);
  std::ostringstream table;
  a.printSummary(table);
  EXPECT_NE(table.str().find("FAILED"), std::string::npos) << table.str();
}

}  // namespace
