/*
 * Plays through the level selection screen: which page opens for the stored levels, how the arrows
 * and locks behave, and what follows when a level is chosen. The store's "Level" decides which
 * pages are unlocked, "levelConditions" which page opens, and rightCounter holds the index of the
 * current page. The tests write both values before the first frame, press buttons or call the
 * methods directly, and read the result from the scene's objects, the store and the event lines. A
 * choice runs on a timeline: a loading panel at once, an advert request after two seconds, the
 * level after four.
 */
#include "game/frontend/LevelsScript.h"

#include "engine/packages/ui.h"

#include <gtest/gtest.h>

#include "support/session_fixture.h"

namespace {

using testing_support::run;

bool active(app::Session& s, const std::string& name) {
  for (engine::GameObject* o : s.engine().objects())
    if (o->name() == name) return o->activeInHierarchy();
  // A name that no object has counts as not active, the same as a hidden object.
  return false;
}

// The path is compared as well as the name, so only the button directly under Canvas is accepted.
bool arrowOn(app::Session& s, const char* name) {
  for (engine::GameObject* o : s.engine().objects())
    if (o->name() == name && o->path() == std::string("Canvas/") + name)
      return o->get<engine::Button>().pressEnabled;
  ADD_FAILURE() << "no arrow " << name;
  return false;
}

// Pages shown, as level numbers.
std::vector<int> pages(app::Session& s) {
  std::vector<int> out;
  for (int i = 1; i <= 8; ++i)
    if (active(s, "Level" + std::to_string(i))) out.push_back(i);
  return out;
}

LevelsScript& levels(app::Session& s) { return s.select("LevelSelection")->get<LevelsScript>(); }

// The scene as loaded shows page 1 with both arrows on.
app::Session& started(app::Session& s, int level, int levelConditions) {
  // Both values are stored before the frame is run, because the script reads them when it starts.
  run(s, {"prefs set Level int " + std::to_string(level),
          "prefs set levelConditions int " + std::to_string(levelConditions), "frames 1"});
  return s;
}

TEST(LevelsScript, StartShowsTheStoredLevelsPage) {
  struct Case {
    int stored;
    std::vector<int> pages;
    // The page's index, level minus one: stored 7 gives 6, while 9 lies beyond the eight pages and
    // leaves 0.
    int counter;
    bool left, right;
  };
  const Case cases[] = {
      {1, {1}, 0, false, true},     {2, {2}, 1, true, true},  {3, {1, 3}, 2, true, true},
      {7, {1, 7}, 6, true, true},   {8, {1, 8}, 7, true, false},
      {9, {1}, 0, true, true},  // after the next-level command on level 8: nothing changes
  };
  for (const Case& c : cases) {
    app::Session s(testing_support::sceneOptions("1_Levels"));
    started(s, 8, c.stored);
    EXPECT_EQ(pages(s), c.pages) << c.stored;
    EXPECT_EQ(levels(s).rightCounter, c.counter) << c.stored;
    EXPECT_EQ(arrowOn(s, "Left"), c.left) << c.stored;
    EXPECT_EQ(arrowOn(s, "Right"), c.right) << c.stored;
    // The flags are the reverse of the arrows: true means that the end is reached and the arrow is
    // off.
    EXPECT_EQ(levels(s).btnLCheck, !c.left);
    EXPECT_EQ(levels(s).btnRCheck, !c.right);
  }
}

TEST(LevelsScript, AFreshStoreStartsAtLevelOne) {
  app::Session s(testing_support::sceneOptions("1_Levels"));
  run(s, {"frames 1"});
  EXPECT_EQ(s.engine().store().getInt("Level"), 1);
  EXPECT_EQ(s.engine().store().getInt("levelConditions"), 1);
  EXPECT_EQ(pages(s), std::vector<int>{1});
}

TEST(LevelsScript, LocksAboveTheUnlockedLevelStay) {
  struct Case {
    int level;
    std::vector<int> locked;
  };
  for (const Case& c : {Case{1, {2, 3, 4, 5, 6, 7, 8}}, Case{3, {4, 5, 6, 7, 8}}, Case{8, {}},
                        Case{100, {}}}) {
    app::Session s(testing_support::sceneOptions("1_Levels"));
    started(s, c.level, 1);
    // Every page shown in turn, to see its lock.
    std::vector<int> locked;
    for (int page = 1; page <= 8; ++page) {
      // A lock counts as active only while its page is shown, so it is checked before Right turns
      // to the next page. With level 3 this collects 4 to 8.
      if (active(s, "Lock" + std::to_string(page))) locked.push_back(page);
      run(s, {"press Right"});
    }
    EXPECT_EQ(locked, c.locked) << c.level;
    EXPECT_TRUE(testing_support::logTexts(s, "error").empty()) << c.level;
  }
}

TEST(LevelsScript, PagingSwitchesTheArrowsAtBothEnds) {
  app::Session s(testing_support::sceneOptions("1_Levels"));
  started(s, 1, 2);
  run(s, {"press Left"});
  EXPECT_EQ(pages(s), std::vector<int>{1});
  EXPECT_FALSE(arrowOn(s, "Left"));
  EXPECT_TRUE(arrowOn(s, "Right"));
  // The press meets a disabled button, while the direct call goes round the button and reaches the
  // method's own limit.
  run(s, {"press Left", "call LevelsScript.leftBtnFunc"});  // off, and at page 1
  EXPECT_EQ(levels(s).rightCounter, 0);

  // Paging is not limited by "Level": locked pages can be looked at.
  for (int i = 0; i < 6; ++i) run(s, {"press Right"});
  // Six presses from page 1 lead to page 7, the last one with both arrows on.
  EXPECT_EQ(pages(s), std::vector<int>{7});
  EXPECT_TRUE(arrowOn(s, "Left"));
  EXPECT_TRUE(arrowOn(s, "Right"));
  run(s, {"press Right"});
  EXPECT_EQ(pages(s), std::vector<int>{8});
  EXPECT_FALSE(arrowOn(s, "Right"));
  EXPECT_TRUE(arrowOn(s, "Left"));
  EXPECT_TRUE(levels(s).btnRCheck);
  levels(s).btnRCheck = false;  // even with the flag cleared, page 8 is the end
  run(s, {"call LevelsScript.rightBtnFunc"});
  EXPECT_EQ(levels(s).rightCounter, 7);
  EXPECT_TRUE(active(s, "Lock8"));
}

TEST(LevelsScript, AStoredLevelOutsideTheRangeStartsFromIndexZero) {
  app::Session s(testing_support::sceneOptions("1_Levels"));
  started(s, 8, 9);
  run(s, {"press Left"});
  // The left arrow is on after this start, but at index 0 a press must not take the counter below
  // zero.
  EXPECT_EQ(levels(s).rightCounter, 0);
  run(s, {"press Right"});
  EXPECT_EQ(pages(s), std::vector<int>{2});
  run(s, {"press Left", "press PlayLevel1"});
  EXPECT_EQ(s.engine().store().getInt("levelConditions"), 1);
}

// Stored values the game never writes (a damaged or edited save): level 1 can
// always be played.
TEST(LevelsScript, OutOfRangeStoredLevelsStillLetLevelOneBePlayed) {
  // Pairs of "Level" and "levelConditions". The smallest int is written as a subtraction because
  // 2147483648 does not fit an int; at both extremes, adding or subtracting one would overflow.
  const int cases[][2] = {{-5, 1}, {-5, -5}, {0, -2147483647 - 1}, {2147483647, 2147483647}, {1, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c[0]) + ", " + std::to_string(c[1]));
    app::Session s(testing_support::sceneOptions("1_Levels"));
    started(s, c[0], c[1]);
    while (levels(s).rightCounter > 0 && !levels(s).btnLCheck) run(s, {"press Left"});
    // Slightly longer than the four seconds from the choice to the loaded level.
    run(s, {"press PlayLevel1", "wait 4.2"});
    EXPECT_EQ(s.engine().store().getInt("levelConditions"), 1);
    EXPECT_EQ(s.engine().sceneName(), "2_GamePlay");
    EXPECT_TRUE(s.select("TimerBg")) << "the level is there to play";
  }
}

TEST(LevelsScript, ChoosingALockedPageDoesNothing) {
  app::Session s(testing_support::sceneOptions("1_Levels"));
  started(s, 1, 1);
  // The wait outlasts the whole loading sequence, so a level load started by mistake would have
  // finished.
  run(s, {"press Right", "press PlayLevel2", "wait 5"});
  EXPECT_EQ(s.engine().store().getInt("levelConditions"), 1);
  EXPECT_FALSE(active(s, "LoadingAd"));
  EXPECT_FALSE(active(s, "LoadingMenu"));
  EXPECT_EQ(s.engine().sceneName(), "1_Levels");
  int clicks = 0;
  for (const auto& e : s.linesOf("event")) clicks += e["event"] == "sound";
  EXPECT_EQ(clicks, 1);  // the arrow's, not the choice's
}

// From the main menu, so the ad service is there to ask.
TEST(LevelsScript, ChoosingShowsALoadingPanelAsksForAnAdvertAndLoadsTheLevel) {
  for (const char* net : {"lan", "carrier", "none"}) {
    app::Session s(testing_support::sceneOptions("0_MainMenu"));
    // The advert is loaded while the network is still up; this is why the offline case below can
    // show one too.
    run(s, {"prefs set Policy int 1", "prefs set Level int 4", "prefs set levelConditions int 3",
            "ads latency 0", "frames 3", "call MainMenuEfftecs.btnPlay", "frames 2"});
    ASSERT_EQ(s.engine().sceneName(), "1_Levels");
    // The stored level 3 opens page 3, so one press leads to page 4, which "Level" 4 has unlocked.
    run(s, {std::string("net ") + net, "press Right", "press PlayLevel4"});
    EXPECT_EQ(s.engine().store().getInt("levelConditions"), 4);
    const bool online = std::string(net) != "none";
    EXPECT_EQ(active(s, "LoadingAd"), online) << net;
    EXPECT_EQ(active(s, "LoadingMenu"), !online) << net;

    // Game time of the choice, from which the advert at 2 seconds and the scene at 4 are measured;
    // 0.05 allows for the frame steps.
    const double chosen = s.engine().time().time();
    run(s, {"wait 2.1"});
    auto ads = s.linesOf("ads");
    if (online) {
      ASSERT_EQ(ads.back()["op"], "show") << net;
      EXPECT_NEAR(ads.back()["time"].get<double>() - chosen, 2.0, 0.05);
    } else {
      // Asked all the same; offline with an advert already loaded, it shows.
      EXPECT_EQ(ads.back()["op"], "show") << net;
    }
    run(s, {"wait 2"});
    auto scenes = s.linesOf("event");
    // The event lines also hold sounds and others, so only scene changes are kept before the last
    // one is read.
    std::erase_if(scenes, [](const nlohmann::json& e) { return e["event"] != "scene"; });
    ASSERT_FALSE(scenes.empty());
    EXPECT_EQ(scenes.back()["name"], "2_GamePlay") << net;
    EXPECT_EQ(scenes.back()["how"], "async");
    EXPECT_NEAR(scenes.back()["time"].get<double>() - chosen, 4.0, 0.05);
  }
}

TEST(LevelsScript, TheBackKeyReturnsToTheMenuAlsoWhileLoading) {
  app::Session s(testing_support::sceneOptions("1_Levels"));
  started(s, 2, 1);
  // Escape comes about one second after the choice, before both the advert request and the level
  // load are due.
  run(s, {"press PlayLevel1", "wait 1", "key escape down", "frames 1"});
  EXPECT_EQ(s.engine().sceneName(), "0_MainMenu");
  run(s, {"key escape up", "wait 5"});
  EXPECT_EQ(s.engine().sceneName(), "0_MainMenu");  // the choice's routines went with the scene
}

}  // namespace
