/*
 * Drives the main menu scene with scripted key and button presses and checks the policy panel, the
 * button lock and the quit dialog. A test feeds command lines to a session through run, then reads
 * back object activity, stored preferences and logged events. Preferences that stand for an
 * earlier visit go in before the first frame, because the menu decides then whether to show the
 * panel. The lock, btnPress, is shared by the policy panel and the quit dialog, so several tests
 * follow who sets it and which button clears it.
 */
#include "game/frontend/MainMenuEfftecs.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "support/session_fixture.h"

namespace {

using testing_support::object;
using testing_support::run;

// Takes the first object with this name and counts its parents, so a child of a hidden panel reads
// as inactive. A name that is not found also gives false.
bool active(app::Session& s, const char* name) {
  for (engine::GameObject* o : s.engine().objects())
    if (o->name() == name) return o->activeInHierarchy();
  return false;
}

// Dereferences the selection without a check, so the scene must hold a MainMenu object at the time
// of the call.
MainMenuEfftecs& menu(app::Session& s) { return s.select("MainMenu")->get<MainMenuEfftecs>(); }

int prefs(app::Session& s, const char* key) { return s.engine().store().getInt(key); }

// Keeps log order and takes the url field, or else the name, so one helper serves both open_url
// and scene events. An event with neither gives an empty string.
std::vector<std::string> events(const app::Session& s, const char* kind) {
  std::vector<std::string> out;
  for (const auto& e : s.linesOf("event"))
    if (e["event"] == kind) out.push_back(e.value("url", e.value("name", "")));
  return out;
}

// Each comparison adds 0 or 1, so other sounds and other events leave the count unchanged.
int clicks(const app::Session& s) {
  int n = 0;
  for (const auto& e : s.linesOf("event")) n += e["event"] == "sound" && e["object"] == "ClickSound";
  return n;
}

class MainMenuEfftecsTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so each one gets its own session.
  app::Session s{testing_support::sceneOptions("0_MainMenu")};
};

TEST_F(MainMenuEfftecsTest, AFreshStoreShowsThePolicyStoresConsentAndStartsNoAdService) {
  run(s, {"frames 1"});
  EXPECT_TRUE(active(s, "PolicyPanel"));
  EXPECT_TRUE(menu(s).btnPress);
  // ConsentSet is written as soon as the panel is shown, while Policy stays 0 until Accept is
  // pressed.
  EXPECT_EQ(prefs(s, "ConsentSet"), 1);
  EXPECT_EQ(prefs(s, "Policy"), 0);
  // Six seconds leave room for a delayed ad start to show up in the log.
  run(s, {"wait 6"});
  EXPECT_TRUE(s.linesOf("ads").empty());

  // Locked while the panel is open: play, rate and the policy button.
  run(s, {"press PlayButton", "press RateButton", "press PrivacyPolicyButton", "frames 2"});
  EXPECT_EQ(s.engine().sceneName(), "0_MainMenu");
  EXPECT_TRUE(events(s, "open_url").empty());
  // A locked press makes no click sound either, which lets the count after Accept be exactly 1.
  EXPECT_EQ(clicks(s), 0);

  run(s, {"press AcceptButton", "frames 1"});
  EXPECT_EQ(clicks(s), 1);
  EXPECT_EQ(prefs(s, "Policy"), 1);
  EXPECT_FALSE(active(s, "PolicyPanel"));
  EXPECT_FALSE(menu(s).btnPress);
  // Has to be an ASSERT, since the next line indexes the first entry.
  ASSERT_FALSE(s.linesOf("ads").empty());
  EXPECT_EQ(s.linesOf("ads")[0]["op"], "initialize");

  run(s, {"press PlayButton", "frames 1"});
  EXPECT_EQ(events(s, "scene"), std::vector<std::string>{"1_Levels"});
}

TEST_F(MainMenuEfftecsTest, QuittingBeforeAcceptingShowsThePolicyAgainNextTime) {
  // The process id keeps test processes running side by side out of each other's directory.
  // Clearing it first drops leftovers from an earlier process with the same id.
  const auto dir = std::filesystem::temp_directory_path() /
                   ("relayhaul_menu_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  auto options = testing_support::sceneOptions("0_MainMenu");
  options.dataDir = dir;
  {
    // The inner block destroys the first session before the second opens the same directory, as a
    // real restart would.
    app::Session first(options);
    run(first, {"frames 1", "key escape down", "frames 1", "press YesButton"});
    EXPECT_TRUE(first.ended());
  }
  app::Session second(options);
  run(second, {"frames 1"});
  // The panel depends on Policy and not on ConsentSet, which is already 1 from the first session.
  EXPECT_TRUE(active(second, "PolicyPanel"));
  EXPECT_EQ(prefs(second, "ConsentSet"), 1);
  EXPECT_EQ(prefs(second, "Policy"), 0);
  std::filesystem::remove_all(dir);
}

TEST_F(MainMenuEfftecsTest, EveryLaterStartInitialisesAtOnceWithoutAPanel) {
  run(s, {"prefs set Policy int 5", "frames 1"});  // any non-zero value counts
  EXPECT_FALSE(active(s, "PolicyPanel"));
  EXPECT_FALSE(menu(s).btnPress);
  ASSERT_EQ(s.linesOf("ads").size(), 1u);
  EXPECT_EQ(s.linesOf("ads")[0]["op"], "initialize");
  // With the policy already accepted the start leaves ConsentSet alone; it is not filled in
  // afterwards.
  EXPECT_EQ(prefs(s, "ConsentSet"), 0);
}

TEST_F(MainMenuEfftecsTest, ThePolicyButtonReopensThePanelAndTheSiteLinkStillWorks) {
  run(s, {"prefs set Policy int 1", "frames 1", "press PrivacyPolicyButton"});
  EXPECT_TRUE(active(s, "PolicyPanel"));
  EXPECT_TRUE(menu(s).btnPress);
  // Both buttons are pressed under the lock, and the site link is the one that gets through.
  run(s, {"press RateButton", "press SiteLinkButton"});
  auto urls = events(s, "open_url");
  ASSERT_EQ(urls.size(), 1u);  // the site link, not the store
  const std::string prefix = "file://";
  // Searching backwards from position 0 can match only there, so a result of 0 means the address
  // starts with the prefix.
  ASSERT_EQ(urls[0].rfind(prefix, 0), 0u) << urls[0];
  const std::filesystem::path page = urls[0].substr(prefix.size());
  EXPECT_EQ(page.filename(), "privacy-policy.html");
  EXPECT_TRUE(std::filesystem::exists(page)) << page;  // shipped beside the scenes

  // Accept releases the lock again, so this time the rate button adds the store address as the
  // last entry.
  run(s, {"press AcceptButton", "frames 1", "press RateButton"});
  EXPECT_EQ(events(s, "open_url").back(), "market://details?id=com.relayhaul.game");
}

TEST_F(MainMenuEfftecsTest, ASettingWithASchemeIsOpenedAsWritten) {
  menu(s).privacyPolicyUrl = "https://example.org/privacy";
  EXPECT_EQ(menu(s).privacyPolicyAddress(), "https://example.org/privacy");
  // A value without a scheme is treated as a path: the space becomes %20 and the # becomes %23,
  // while the slashes stay. A bare # would start a fragment and cut the file name short.
  menu(s).privacyPolicyUrl = "../web/a page#1.html";
  const std::string url = menu(s).privacyPolicyAddress();
  EXPECT_NE(url.find("/web/a%20page%231.html"), std::string::npos) << url;
}

TEST_F(MainMenuEfftecsTest, TheBackKeyOpensTheQuitDialogAlsoOverThePolicyPanel) {
  // The key stays down until an explicit "key escape up", which the next steps rely on.
  run(s, {"frames 1", "key escape down", "frames 1"});
  EXPECT_TRUE(active(s, "ExitPanel"));
  EXPECT_TRUE(active(s, "PolicyPanel"));
  // Held: shown again in every frame, even right after "no".
  run(s, {"press NoButton"});
  EXPECT_FALSE(active(s, "ExitPanel"));
  EXPECT_FALSE(menu(s).btnPress);
  run(s, {"frames 1"});
  EXPECT_TRUE(active(s, "ExitPanel"));
  EXPECT_TRUE(menu(s).btnPress);

  // The key is released before No is pressed, or the next frame would open the dialog again.
  run(s, {"key escape up", "press NoButton", "frames 1"});
  EXPECT_FALSE(active(s, "ExitPanel"));
  EXPECT_FALSE(menu(s).btnPress);  // cleared although the policy panel stays open
  EXPECT_TRUE(active(s, "PolicyPanel"));
  run(s, {"press PlayButton", "frames 1"});
  EXPECT_EQ(s.engine().sceneName(), "1_Levels");  // the lock went with "no"

  // A second session with the policy accepted has no policy panel, so the lock seen here can come
  // only from the quit dialog.
  app::Session t(testing_support::sceneOptions("0_MainMenu"));
  run(t, {"prefs set Policy int 1", "frames 1", "key escape down", "frames 1", "key escape up",
          "press PlayButton", "press RateButton", "frames 1"});
  EXPECT_EQ(t.engine().sceneName(), "0_MainMenu");  // locked while the dialog is open
  EXPECT_TRUE(events(t, "open_url").empty());
  run(t, {"press YesButton"});
  EXPECT_EQ(events(t, "quit").size(), 1u);
  EXPECT_TRUE(t.ended());
}

TEST_F(MainMenuEfftecsTest, ArrivingWithTheAudioPausedPlaysItAgain) {
  // Set before the first frame, so that the menu's start is what has to clear it.
  s.engine().platform().setAudioPaused(true);
  run(s, {"frames 1"});
  EXPECT_FALSE(s.engine().platform().audioPaused());
  EXPECT_FALSE(s.dump()["audioPaused"].get<bool>());
}

}  // namespace
