/*
 * Goes from the main menu to level selection and back twice, and checks that the music object
 * travels along, remains the only one and keeps playing its first track. Objects are counted in
 * the scene and track starts in the session's event lines.
 */
#include "game/frontend/BgSoundController.h"

#include "engine/packages/audio_source.h"

#include <gtest/gtest.h>

#include "support/session_fixture.h"

namespace {

using testing_support::run;

int musicObjects(app::Session& s) {
  int n = 0;
  for (engine::GameObject* o : s.engine().objects()) n += o->tryGet<BgSoundController>() != nullptr;
  return n;
}

int tracksStarted(const app::Session& s) {
  int n = 0;
  for (const auto& e : s.linesOf("event")) n += e["event"] == "sound" && e["clip"] == "menu_music";
  return n;
}

TEST(BgSoundController, ReturningToTheMenuLeavesExactlyOneMusicObject) {
  app::Session s(testing_support::sceneOptions("0_MainMenu"));
  run(s, {"prefs set Policy int 1", "frames 1"});
  // Keeps the raw address for comparison at the end; a replaced object would have a different one.
  BgSoundController* first = BgSoundController::Instance().get();
  ASSERT_NE(first, nullptr);
  for (int visit = 0; visit < 2; ++visit) {
    run(s, {"call MainMenuEfftecs.btnPlay", "frames 1"});
    ASSERT_EQ(s.engine().sceneName(), "1_Levels");
    EXPECT_EQ(musicObjects(s), 1);  // it came along
    run(s, {"key escape down", "frames 1", "key escape up", "frames 1"});
    ASSERT_EQ(s.engine().sceneName(), "0_MainMenu");
    // The reloaded menu brings its own music object, which has to be gone again after this one
    // frame.
    EXPECT_EQ(musicObjects(s), 1) << visit;
  }
  EXPECT_EQ(BgSoundController::Instance().get(), first);
  EXPECT_TRUE(first->gameObject().get<engine::AudioSource>().isPlaying());
  EXPECT_EQ(tracksStarted(s), 1);  // the copies never started a second track
}

}  // namespace
