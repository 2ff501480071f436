// The game playing itself: a stored level alone when started in the gameplay scene,
// one line a leg, and a failing exit when a level ends any other way than completed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/autoplay/autoplay.h"
#include "app/session/session.h"
#include "engine/core/engine.h"
#include "game/gameplay/GamePlayScript.h"
#include "support/session_fixture.h"

namespace {

// On a failed load the expectation records the error and an empty network is returned, so the
// calling test carries on and fails with the reason in its output.
engine::RoadNetwork mapRoads() {
  std::string error;
  auto roads = engine::RoadNetwork::load(
      engine::RoadNetwork::fileFor(app::defaultSceneDir(), "2_GamePlay"), error);
  EXPECT_TRUE(roads) << error;
  return roads ? *roads : engine::RoadNetwork{};
}

// Plays until the autoplay is done, at most `limit` frames.
void play(app::Session& s, app::Autoplay& a, int limit) {
  // The autoplay acts before each frame, so the frame runs with what it has just done. Callers
  // write the limit as seconds times 60 frames.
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
  // Asserted rather than expected, because the next lines index the first result.
  ASSERT_EQ(a.results().size(), 1u);
  EXPECT_EQ(a.results()[0].level, 3);
  EXPECT_EQ(a.results()[0].outcome, "completed");
  // Both legs count, the truck's and then the car's, matching the two lines looked for in the
  // output below.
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
  // Sixty frames of ordinary play come first, so the truck is moved out of a run that has already
  // begun.
  play(s, a, 60);
  // Driven off the map: the run ends as in water.
  s.engine().find("TimerBg").get<GamePlayScript>().moveDeliveryPoint("Player_Truck", {-170, 60, 900},
                                                                      {0, 0, 0});
  // Up to twenty more seconds for the hazard to end the run and the autoplay to finish.
  play(s, a, 20 * 60);
  ASSERT_TRUE(a.done());
  ASSERT_EQ(a.results().size(), 1u);
  EXPECT_EQ(a.results()[0].outcome, "game over");
  EXPECT_EQ(a.exitCode(), 1);
  std::ostringstream table;
  a.printSummary(table);
  EXPECT_NE(table.str().find("FAILED"), std::string::npos) << table.str();
}

// A map that cannot be loaded ends the run, saying why, instead of waiting for ever.
TEST(Autoplay, AGameplaySceneThatNeverComesEndsTheRunSayingWhy) {
  // Each case spoils the heightfield in its own way and names the phrase the summary must then
  // contain.
  struct Case {
    const char* name;
    void (*damage)(const std::filesystem::path& heightfield);
    const char* says;
  };
  const Case cases[] = {
      {"a 4-byte heightfield", [](const std::filesystem::path& f) { std::ofstream(f) << "RHHM"; },
       "truncated: 4 bytes"},
      {"a spacing of 3e38",
       [](const std::filesystem::path& f) {
         // Opened for reading as well as writing so the rest of the file survives; output mode
         // alone would empty it.
         std::fstream io(f, std::ios::in | std::ios::out | std::ios::binary);
         // Still a finite float, below the maximum of about 3.4e38, so it has to be refused for
         // its size and not as infinity.
         const float spacing = 3e38f;
         io.seekp(16);
         io.write(reinterpret_cast<const char*>(&spacing), sizeof spacing);
       },
       "at most 16384 m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The process id keeps test processes running at the same time out of each other's copy, and
    // only this copy is damaged.
    const auto dir = std::filesystem::temp_directory_path() / ("relayhaul_autoplay_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::copy(app::defaultSceneDir(), dir, std::filesystem::copy_options::recursive);
    c.damage(dir / "terrain_2_GamePlay.bin");
    // Starting at the main menu means the damaged map is reached during play, not while the
    // session is being set up.
    app::SessionOptions options = testing_support::sceneOptions("0_MainMenu");
    options.sceneDir = dir;
    app::Session s(options);
    s.command("ads autoclose 1");
    std::ostringstream out;
    // These roads come from the default scene directory, so the damage does not touch them.
    app::Autoplay a(s.engine(), mapRoads(), out);
    play(s, a, 120 * 60);
    EXPECT_TRUE(a.done()) << "still waiting after two minutes";
    EXPECT_EQ(a.exitCode(), 1);
    std::ostringstream table;
    a.printSummary(table);
    EXPECT_NE(table.str().find("autoplay: the scene after 1_Levels did not come"), std::string::npos)
        << table.str();
    EXPECT_NE(table.str().find(c.says), std::string::npos) << table.str();
    std::filesystem::remove_all(dir);
  }
}

}  // namespace
