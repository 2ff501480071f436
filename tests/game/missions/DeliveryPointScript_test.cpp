// Arrivals the delivery component refuses or handles specially, level completion
// and its unlock, and stage waits against a frozen game or a scene reload.
#include <gtest/gtest.h>

#include "engine/packages/vehicles.h"
#include "game/state/keys.h"
#include "mission_support.h"

using namespace missions_test;

namespace {

engine::Vec3 pointAt(app::Session& s) {
  return anyNamed(s, "DeliveryPoint").transform().localPosition();
}

TEST(DeliveryPointScript, RefusedArrivalsCountNothingAndChangeNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> before;  // script lines before the arrival under test
    int counted;                      // Counter after it
  };
  const Case cases[] = {
      {"another trigger", {"spawn Checkpoint", "enter Player_Truck Checkpoint"}, 0},
      {"second entry before re-arm",
       {"enter Player_Truck DeliveryPoint", "enter Player_Truck DeliveryPoint"}, 1},
      {"second entry after the wait",
       {"enter Player_Truck DeliveryPoint", "wait 1.2", "enter Player_Truck DeliveryPoint"}, 1},
      {"run ended by a crash",
       {"collide Player_Truck Obstacle1", "enter Player_Truck DeliveryPoint"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = startLevel(1);
    for (const auto& line : c.before) run(*s, line);
    EXPECT_EQ(flags().Counter, c.counted);
    if (c.counted == 0) {
      EXPECT_FALSE(delivery(*s, "Player_Truck").onetime);
      EXPECT_FALSE(anyNamed(*s, "FadeImage").activeSelf());
    }
  }
}

TEST(DeliveryPointScript, ArrivalWhileGameoverIsSetIsIgnored) {
  auto s = startLevel(2);
  flags().gameover = true;
  const engine::Vec3 before = pointAt(*s);
  run(*s, "enter Player_Truck DeliveryPoint");
  run(*s, "wait 1.5");
  EXPECT_EQ(flags().Counter, 0);
  EXPECT_FALSE(delivery(*s, "Player_Truck").onetime);
  EXPECT_FALSE(controller(*s).onetime) << "HUD untouched";
  EXPECT_EQ(pointAt(*s), before);
}

// After the countdown ran out the legs still stage, but the last arrival completes
// nothing: no win, no unlock, no panel; the car stays frozen and the HUD hidden.
TEST(DeliveryPointScript, ArrivalsAfterTimeOverStageButTheLastCompletesNothing) {
  auto s = startLevel(2, 2);
  flags().timeover = true;
  run(*s, "enter Player_Truck DeliveryPoint");
  run(*s, "wait 1.1");
  EXPECT_NEAR(pointAt(*s).x, 12.3f, 1e-4) << "the stage applied";
  EXPECT_FALSE(kinematic(*s, "Player_Car"));
  run(*s, "wait 2");
  run(*s, "enter Player_Car DeliveryPoint");
  run(*s, "wait 2");
  EXPECT_EQ(flags().Counter, 2);
  EXPECT_FALSE(flags().win);
  EXPECT_EQ(engine::PlayerPrefs::GetInt(keys::kLevel), 2);
  EXPECT_FLOAT_EQ(anyNamed(*s, "LevelComplete").transform().localPosition().y, 20);
  EXPECT_TRUE(kinematic(*s, "Player_Car"));
  EXPECT_TRUE(controller(*s).onetime);
  EXPECT_TRUE(advertTimes(*s).empty());
}

TEST(DeliveryPointScript, LevelOutsideTheTablesOnlyCountsAndHidesTheHud) {
  for (int level : {0, 9, -3}) {
    SCOPED_TRACE(level);
    auto s = startLevel(level);
    const bool truckFrozen = kinematic(*s, "Player_Truck");
    const bool carFrozen = kinematic(*s, "Player_Car");
    const engine::Vec3 before = pointAt(*s);
    run(*s, "enter Player_Truck DeliveryPoint");
    run(*s, "enter Player_Car DeliveryPoint");
    run(*s, "wait 3");
    EXPECT_EQ(flags().Counter, 2);
    EXPECT_TRUE(delivery(*s, "Player_Truck").onetime);
    EXPECT_TRUE(delivery(*s, "Player_Car").onetime);
    EXPECT_TRUE(controller(*s).onetime);
    EXPECT_FALSE(controller(*s).Map->activeSelf());
    EXPECT_FALSE(anyNamed(*s, "FadeImage").activeSelf()) << "no fade";
    EXPECT_EQ(kinematic(*s, "Player_Truck"), truckFrozen);
    EXPECT_EQ(kinematic(*s, "Player_Car"), carFrozen);
    EXPECT_EQ(pointAt(*s), before);
    EXPECT_FALSE(flags().win);
    EXPECT_EQ(errors(*s), std::vector<std::string>{});
  }
}

TEST(DeliveryPointScript, StageWaitStandsStillWhileTheGameIsFrozen) {
  auto s = startLevel(1);
  const engine::Vec3 before = pointAt(*s);
  run(*s, "enter Player_Truck DeliveryPoint");
  run(*s, "wait 0.5");
  s->engine().time().setTimeScale(0);
  run(*s, "wait 3");
  EXPECT_EQ(pointAt(*s), before);
  EXPECT_TRUE(controller(*s).onetime);
  s->engine().time().setTimeScale(1);
  run(*s, "wait 0.45");
  EXPECT_EQ(pointAt(*s), before) << "0.95 s of game time so far";
  run(*s, "wait 0.1");
  EXPECT_NEAR(pointAt(*s).x, -77.73f, 1e-4);
  EXPECT_FALSE(controller(*s).onetime);
}

TEST(DeliveryPointScript, SceneReloadWhileAStageWaitsEndsItUnapplied) {
  auto s = startLevel(1);
  run(*s, "enter Player_Truck DeliveryPoint");
  run(*s, "wait 0.5");
  s->engine().loadScene("2_GamePlay");
  run(*s, "wait 3");
  EXPECT_EQ(flags().Counter, 0) << "the new scene's start reset it";
  EXPECT_NEAR(pointAt(*s).x, -87.5f, 1e-4) << "level 1's first delivery point";
  EXPECT_FALSE(anyNamed(*s, "Player_Truck").get<DeliveryPointScript>().onetime);
  EXPECT_FALSE(flags().carController);
  EXPECT_EQ(errors(*s), std::vector<std::string>{});
}

TEST(DeliveryPointScript, OpenLockRaisesLevelOnlyForTheHighestUnlockedAndNeverAbove8) {
  struct Case {
    int played, unlocked, after;
  };
  const Case cases[] = {{3, 3, 4}, {3, 5, 5}, {7, 7, 8}, {8, 8, 8}, {1, 1, 2},
                        {0, 0, 0}, {9, 9, 9}, {5, 4, 4}, {-1, -1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.played) + "/" + std::to_string(c.unlocked));
    auto s = startLevel(c.played, c.unlocked);
    run(*s, "call Player_Car DeliveryPointScript.openLock");
    EXPECT_EQ(engine::PlayerPrefs::GetInt(keys::kLevel), c.after);
  }
}

TEST(DeliveryPointScript, CompletionIsRefusedAfterACrashOrTimeOver) {
  for (bool crash : {true, false}) {
    SCOPED_TRACE(crash ? "crash" : "time over");
    auto s = startLevel(3, 3);
    (crash ? flags().gameover : flags().timeover) = true;
    const bool paused = s->engine().platform().audioPaused();
    run(*s, "call Player_Car DeliveryPointScript.LevelDialogIn");
    run(*s, "wait 2");
    EXPECT_FALSE(flags().win);
    EXPECT_EQ(engine::PlayerPrefs::GetInt(keys::kLevel), 3);
    EXPECT_FLOAT_EQ(anyNamed(*s, "LevelComplete").transform().localPosition().y, 20);
    EXPECT_EQ(s->engine().platform().audioPaused(), paused);
    EXPECT_TRUE(advertTimes(*s).empty());
  }
}

// The advert after the panel counts real time: it comes even if the game is frozen.
TEST(DeliveryPointScript, AdvertFollowsThePanelOnRealTime) {
  auto s = startLevel(2, 2);
  s->engine().time().setTimeScale(0);
  const double t0 = now(*s);
  run(*s, "call Player_Car DeliveryPointScript.showChart");
  run(*s, "wait 1");
  auto ads = advertTimes(*s);
  ASSERT_EQ(ads.size(), 1u);
  EXPECT_NEAR(ads[0] - t0, 0.5, 2 * kFrame);
}

// Level 8 hands over to the car while the car is already driven (first arrival):
// the same values are set again and the HUD comes back.
TEST(DeliveryPointScript, HandOverToTheVehicleAlreadyDrivenSetsTheSameValues) {
  auto s = startLevel(8, 8);
  run(*s, "call Player_Car DeliveryPointScript.active_car");
  run(*s, "call Player_Car DeliveryPointScript.active_car");
  auto& cam = anyNamed(*s, "MainVehicleCamera").get<engine::VehicleCamera>();
  EXPECT_EQ(cam.target.get(), &anyNamed(*s, "Player_Car"));
  EXPECT_FLOAT_EQ(cam.distance, 7);
  EXPECT_FLOAT_EQ(cam.height, 3);
  EXPECT_TRUE(flags().carController);
  EXPECT_FALSE(controller(*s).onetime);
  // The marker of the vehicle left stays active with its icon hidden.
  run(*s, "call Player_Car DeliveryPointScript.active_truck");
  auto& carMarker = *controller(*s).PlayerMap[1];
  EXPECT_TRUE(carMarker.activeSelf());
  EXPECT_FALSE(carMarker.get<engine::MinimapIcon>().visible);
  EXPECT_FLOAT_EQ(cam.distance, 17);
  EXPECT_FLOAT_EQ(cam.height, 10);
  EXPECT_FALSE(flags().carController);
}

}  // namespace
