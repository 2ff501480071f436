/*
 * Starts one session per listed scene and asks the engine for each listed name, so an object that
 * is missing or inactive fails with its scene and its name.
 */
#include <gtest/gtest.h>

#include "support/session_fixture.h"

namespace {

struct SceneObjects {
  const char* scene;
  std::vector<const char*> names;
};

// The objects the game looks up by name must exist, active, in their scenes.
TEST(SceneFiles, HoldTheObjectsTheGameFindsByName) {
  const SceneObjects scenes[] = {
      {"2_GamePlay",
       {"TimerBg", "Timer", "Pause", "Gas", "Brake", "Steering Wheel", "Right", "Left",
        "Pause_menu", "TimeOver", "GameOver", "LevelComplete", "Win", "Player_Truck",
        "Model_Trailer", "Player_Car", "Dummy_Truck", "DeliveryPoint", "Colliders",
        "AudioSource", "MapSystemRoot", "MainVehicleCamera"}},
      {"1_Levels", {"Left", "Right"}},
      {"0_MainMenu", {"collision", "partical1"}},
  };
  for (const auto& sc : scenes) {
    app::Session s(testing_support::sceneOptions(sc.scene));
    // EXPECT rather than ASSERT lets one run report all the absent names, not just the first.
    for (const char* name : sc.names)
      EXPECT_NE(s.engine().findActive(name), nullptr) << sc.scene << ": " << name;
  }
}

}  // namespace
