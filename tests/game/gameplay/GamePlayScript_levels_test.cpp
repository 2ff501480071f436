/*
 * Checks what the first frame of the gameplay scene sets up for a stored level number, and how the
 * HUD moves when hidden and shown. The main test starts one session per entry of a hand-written
 * table and compares placement, active groups, released bodies, minimap, camera and time limit
 * with it; whatever an entry does not list must be as the scene file has it. Later tests dirty the
 * scene or the GameManager singleton before that first frame, because set-up happens in it and
 * would otherwise be over already.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <array>
#include <map>
#include <set>

#include "engine/physics/bodies.h"
#include "game/gameplay/GroundPlacement.h"
#include "gameplay_support.h"

using gameplay_test::anyObject;
using gameplay_test::startLevel;
using testing_support::component;
using testing_support::object;

namespace {

// One expected placement. How much of it is compared depends on the object: for those standing on
// wheels only x, z and heading count, for the delivery point the height is worked out from the
// terrain, and for others all six numbers must match.
struct Placed {
  const char* object;
  std::array<float, 3> position;  // local
  std::array<float, 3> rotation;  // world Euler degrees
};

struct LevelCase {
  int level;
  float limit;  // s; 10 is the controller's own value when no row applies
  // Placeable objects missing from this list are expected to keep the position and rotation of the
  // scene file.
  std::vector<Placed> placed;
  std::set<std::string> groups;  // activated LPlay / PCars groups
  std::string released;          // vehicle released at set-up ("" none)
  std::string minimapTarget;     // path, or "" when untouched
  std::string cameraTarget;
  // Follow settings of the camera: 17 and 10 behind the truck, 7 and 3 behind the car.
  float distance, height;
  // Level 8, the one driven by car, is the sole entry in which the trailer stays kinematic.
  bool trailerReleased;
  bool carController;
};

const char* kTruck = "Player_Truck";
const char* kPoint = "DeliveryPoint";
// The table below copies this set while it is being initialised itself. Within one source file
// that happens in order of definition, so the set has to stay above the table.
const std::set<std::string> kAllCars{"PCars_1", "PCars_2", "PCars_3", "PCars_4"};
// Takes the set by value, so the insert changes a copy and kAllCars keeps its four names for the
// next entry; with(kAllCars, "LPlay_2") yields five.
std::set<std::string> with(std::set<std::string> s, const char* g) {
  s.insert(g);
  return s;
}

// Written out from the design tables, not taken from the game's own table.
const LevelCase kCases[] = {
    {1,
     150,
     {{kTruck, {507.62f, 48.8f, 984.3f}, {3, -84.93f, 0}},
      {kPoint, {-87.5f, 19.05f, 1236.59f}, {0, 90, 0}}},
     {"LPlay_1"},
     kTruck,
     "Player_Truck/TruckMapIcon",
     kTruck,
     17,
     10,
     true,
     false},
    {2,
     160,
     {{kTruck, {-76.5f, 20.5f, 1238.7f}, {0, 90, 0}},
      {kPoint, {31.2f, 47.19f, 841.8f}, {0, 90, 0}}},
     with(kAllCars, "LPlay_2"),
     kTruck,
     "Player_Truck/TruckMapIcon",
     kTruck,
     17,
     10,
     true,
     false},
    {3,
     160,
     {{kTruck, {28.6f, 48.54f, 844}, {0, 90, 0}},
      {kPoint, {637.13f, 47.19f, 979.79f}, {0, -7.3f, 0}}},
     {"LPlay_3", "PCars_1", "PCars_2", "PCars_3"},
     kTruck,
     "Player_Truck/TruckMapIcon",
     kTruck,
     17,
     10,
     true,
     false},
    {4,
     190,
     {{kTruck, {620.99f, -17.59f, 1112.29f}, {4.61f, 90, 0}},
      {kPoint, {1000.4f, 16.5f, 257.2f}, {0, 0, 0}}},
     with(kAllCars, "LPlay_4"),
     kTruck,
     "Player_Truck/TruckMapIcon",
     kTruck,
     17,
     10,
     true,
     false},
    {5,
     230,
     {{kTruck, {864.9f, 41.73f, 986.2f}, {-6.73f, -35.44f, 0}},
      {kPoint, {637.13f, 47.19f, 979.79f}, {0, -7.3f, 0}}},
     with(kAllCars, "LPlay_5"),
     kTruck,
     "Player_Truck/TruckMapIcon",
     kTruck,
     17,
     10,
     true,
     false},
    {6,
     170,
     {{kTruck, {961, -0.29f, 517}, {-6.35f, -160.97f, 0}},
      {kPoint, {193.2f, -50.4f, 256.2f}, {0, 70.9f, 0}}},
     {"LPlay_6"},
     kTruck,
     "Player_Truck/TruckMapIcon",
     kTruck,
     17,
     10,
     true,
     false},
    {7,
     280,
     {{kTruck, {267.2f, -48.44f, 291}, {0, -281.3f, 0}}, {kPoint, {461, 7.1f, 595.9f}, {0, 0, 0}}},
     with(kAllCars, "LPlay_7"),
     kTruck,
     "Player_Truck/TruckMapIcon",
     kTruck,
     17,
     10,
     true,
     false},
    {8,
     350,
     {{"Dummy_Truck", {-87.4f, 21.31f, 1238.5f}, {0, -85, 0}},
      {"Player_Car", {-82.18f, 18.98f, 1221.84f}, {0, 0, 0}},
      {kPoint, {-77.73f, 23.13f, 1237.4f}, {0, 95, 0}}},
     {"LPlay_8"},
     "Player_Car",
     "Player_Car/CarMapIcon",
     "Player_Car",
     7,
     3,
     false,
     true},
    // No row: nothing placed, activated or released; the truck camera and the trailer rule hold.
    {0, 10, {}, {}, "", "", kTruck, 17, 10, true, false},
    {9, 10, {}, {}, "", "", kTruck, 17, 10, true, false},
};

// Each group here is checked in every entry, active if the entry names it and inactive if not. A
// group added to the table but not to this list would go unchecked.
const char* kGroups[] = {"LPlay_1", "LPlay_2", "LPlay_3", "LPlay_4", "LPlay_5", "LPlay_6",
                         "LPlay_7", "LPlay_8", "PCars_1", "PCars_2", "PCars_3", "PCars_4"};
// These are the objects whose scene placement is recorded first, so that those an entry leaves out
// can be compared with it.
const char* kPlaceable[] = {"Player_Truck", "Player_Car", "Dummy_Truck", "DeliveryPoint"};

// Compares axis by axis without wrapping angles, so a rotation written as -7.3 must be reported as
// -7.3; 352.7 would fail.
void expectVec(const nlohmann::json& actual, std::array<float, 3> expected,
               const std::string& what) {
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(actual[i].get<float>(), expected[i], 1e-3f) << what << "[" << i << "]";
}

// A vehicle is set down on the ground where the row puts it: the row's place on the
// map (give or take the tilt of the slope) and heading; its height and tilt are the
// ground's.
void expectSetDown(const nlohmann::json& o, std::array<float, 3> position, std::array<float, 3> rotation,
                   const std::string& what, const char* field = "localPosition") {
  EXPECT_NEAR(o[field][0].get<float>(), position[0], 0.3f) << what << " x";
  EXPECT_NEAR(o[field][2].get<float>(), position[2], 0.3f) << what << " z";
  // The remainder folds the difference into -180 to 180, so equal headings match however they are
  // written: level 7 has -281.3, and a reported 78.7 differs by 360, which folds to 0.
  EXPECT_NEAR(std::remainder(o["rotation"][1].get<float>() - rotation[1], 360.0f), 0, 1e-2f)
      << what << " heading";
}

TEST(GamePlayScriptLevels, EachRowSetsTheLevelUpAndNumbersOutsideApplyNone) {
  // What the scene file itself holds before any set-up.
  auto fresh = startLevel(0);
  // Level 0 has no row, so a session started with it still shows these objects where the scene
  // file put them.
  std::map<std::string, nlohmann::json> scenePlace;
  for (const char* name : kPlaceable) scenePlace[name] = anyObject(*fresh, name);

  for (const LevelCase& c : kCases) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    auto s = startLevel(c.level);
    const float dt = 1.0f / 60.0f;
    // startLevel has already run one frame, which both sets the level up and takes the first step
    // off the countdown: level 1 reads 150 - 1/60, about 149.98.
    EXPECT_NEAR(gameplay_test::controller(*s)["Count"].get<float>(), c.limit - dt, 1e-3f);

    // Gathers the names this entry covers; the loop after it takes the remaining placeable
    // objects.
    std::set<std::string> placed;
    for (const Placed& p : c.placed) {
      nlohmann::json o = anyObject(*s, p.object);
      if (game::gameplay::standsOnWheels(p.object)) {
        expectSetDown(o, p.position, p.rotation, p.object);
      } else if (std::string_view(p.object) == "DeliveryPoint") {
        // The row's place and heading; its height the ground's.
        const auto* ground = s->engine().findComponent<engine::Terrain>();
        ASSERT_NE(ground, nullptr);
        // The height written in the table is not used here. The expected one is the terrain's at
        // the row's x and z plus the fixed clearance, so it follows the terrain if that changes.
        const float y = ground->heightAt(p.position[0], p.position[2]) + game::gameplay::kDeliveryAboveGround;
        expectVec(o["localPosition"], {p.position[0], y, p.position[2]}, "DeliveryPoint position");
        expectVec(o["rotation"], p.rotation, "DeliveryPoint rotation");
      } else {
        expectVec(o["localPosition"], p.position, std::string(p.object) + " position");
        expectVec(o["rotation"], p.rotation, std::string(p.object) + " rotation");
      }
      placed.insert(p.object);
    }
    for (const char* name : kPlaceable)
      if (!placed.contains(name)) {
        // Exact equality is possible although a frame of physics has run: in each entry the
        // released vehicle is also a placed one, so a vehicle that reaches this point is still
        // kinematic.
        EXPECT_EQ(anyObject(*s, name)["localPosition"], scenePlace[name]["localPosition"]) << name;
        EXPECT_EQ(anyObject(*s, name)["rotation"], scenePlace[name]["rotation"]) << name;
      }

    for (const char* g : kGroups)
      EXPECT_EQ(anyObject(*s, g)["active"].get<bool>(), c.groups.contains(g)) << g;

    // With an empty name both comparisons are true, so levels 0 and 9 require both vehicles to
    // stay kinematic.
    EXPECT_EQ(anyObject(*s, "Player_Truck")["kinematic"].get<bool>(), c.released != "Player_Truck");
    EXPECT_EQ(anyObject(*s, "Player_Car")["kinematic"].get<bool>(), c.released != "Player_Car");
    EXPECT_EQ(anyObject(*s, "Model_Trailer")["kinematic"].get<bool>(), !c.trailerReleased);

    nlohmann::json map = component(*s, "MapSystemRoot", "MinimapSystem")["target"];
    if (c.minimapTarget.empty()) {
      EXPECT_TRUE(map.is_null()) << map;
    } else {
      EXPECT_EQ(map, c.minimapTarget);
      EXPECT_TRUE(anyObject(*s, c.minimapTarget)["active"].get<bool>());
    }
    // Only the marker being followed may be active; when the target is empty neither matches and
    // both must be off.
    for (const char* marker : {"Player_Truck/TruckMapIcon", "Player_Car/CarMapIcon"})
      EXPECT_EQ(anyObject(*s, marker)["active"].get<bool>(), c.minimapTarget == marker) << marker;

    nlohmann::json cam = component(*s, "MainVehicleCamera", "VehicleCamera");
    EXPECT_EQ(cam["target"], c.cameraTarget);
    EXPECT_FLOAT_EQ(cam["distance"].get<float>(), c.distance);
    EXPECT_FLOAT_EQ(cam["height"].get<float>(), c.height);

    EXPECT_EQ(GameManager::Instance().carController, c.carController);
    // Holds for levels 0 and 9 too: a number without a row is accepted quietly, not logged as an
    // error.
    EXPECT_TRUE(testing_support::logTexts(*s, "error").empty());
  }
}

TEST(GamePlayScriptLevels, PlacementIsLocalToTheParentAndRotationIsKeptAsWritten) {
  // The truck under a moved parent lands at the row's offset from that parent.
  app::Session s(testing_support::sceneOptions("2_GamePlay"));
  // Moved along x only and not rotated, so local and world positions differ by exactly 100 in x
  // while the heading is the same in both.
  engine::GameObject& holder = s.engine().createObject("Holder");
  holder.transform().setPosition({100, 0, 0});
  // The new parent has to be in place before the first frame, since that is when the row is
  // applied.
  s.engine().find("Player_Truck").setParent(&holder, false);
  testing_support::run(s, {"prefs set levelConditions int 7", "frames 1"});
  nlohmann::json truck = object(s, "Holder/Player_Truck");
  expectSetDown(truck, {267.2f, -48.44f, 291}, {0, -281.3f, 0}, "local");
  // Same row seen from the world: 100 + 267.2 = 367.2. Had the row been taken as a world position,
  // the local x above would be 167.2.
  expectSetDown(truck, {367.2f, -48.44f, 291}, {0, -281.3f, 0}, "world", "position");
}

TEST(GamePlayScriptLevels, StartResetsTheRunAndShowsTheHud) {
  GameManager& gm = GameManager::Instance();
  // Built directly and not through startLevel, which would run the first frame before the
  // leftovers below could be put in place.
  app::Session s(testing_support::sceneOptions("2_GamePlay"));
  // Left over from an earlier run: a frozen, silenced, won game in touch mode.
  gm.gameover = gm.win = gm.timeover = gm.carController = true;
  gm.Counter = 4;
  gm.touch = true;
  gm.FadeProcess = true;
  s.engine().time().setTimeScale(0);
  s.engine().platform().setAudioPaused(true);
  // Shows that the object exists beforehand; without this the later null check would also pass in
  // a scene that never had it.
  EXPECT_NE(s.engine().findActive("AudioSource"), nullptr);  // until the frame ends
  testing_support::run(s, {"prefs set levelConditions int 2", "frames 1"});

  EXPECT_EQ(s.engine().findActive("AudioSource"), nullptr);
  nlohmann::json d = s.dump("TimerBg");
  EXPECT_EQ(d["timeScale"], 1.0);
  EXPECT_EQ(d["audioPaused"], false);
  EXPECT_FALSE(gm.gameover || gm.win || gm.timeover || gm.carController);
  EXPECT_EQ(gm.Counter, 0);
  EXPECT_TRUE(gm.FadeProcess);
  EXPECT_TRUE(gm.steering);
  EXPECT_TRUE(gm.touch);  // mode flags carry over

  nlohmann::json c = gameplay_test::controller(s);
  EXPECT_EQ(c["onetime"], false);
  EXPECT_EQ(c["twotime"], false);
  EXPECT_EQ(c["timer"], "HUD/TimerBg/Timer");
  // This setting is what keeps the button click audible once a pause has silenced the rest.
  EXPECT_EQ(component(s, "ClickSound", "AudioSource")["ignoreListenerPause"], true);
  EXPECT_TRUE(object(s, "Map")["active"].get<bool>());
  // The HUD was shown with the flags of the previous run (touch, no wheel yet).
  EXPECT_EQ(gameplay_test::alpha(s, "Right"), 1.0f);
  EXPECT_EQ(gameplay_test::alpha(s, "Left"), 1.0f);
  EXPECT_EQ(gameplay_test::alpha(s, "Gas"), 1.0f);
  // That first frame began frozen: its step was 0 s, and the next one ticks.
  EXPECT_EQ(gameplay_test::timerText(s), "02:40");
  // 160 - 1/60 is about 159.98 s, and the text drops the fraction, giving 2 min 39 s.
  s.command("frames 1");
  EXPECT_EQ(gameplay_test::timerText(s), "02:39");
}

TEST(GamePlayScriptLevels, HudTweensGoToTheirHeightsWithTheirPaces) {
  auto s = startLevel(1);
  // Hidden: elastic out overshoots past 15 before settling there at 1 s.
  testing_support::run(*s, {"wait 1", "call GamePlayScript.ColorChangeToZero"});
  // The highest point is sampled frame by frame over the 60 frames of the tween, because the
  // resting height alone would not tell an elastic curve from one that never passes 15.
  double highest = 0;
  for (int i = 0; i < 60; ++i) {
    s->frames(1);
    highest = std::max(highest, object(*s, "TimerBg")["position"][1].get<double>());
  }
  EXPECT_GT(highest, 15.0);
  EXPECT_NEAR(object(*s, "TimerBg")["position"][1].get<float>(), 15, 1e-4);
  EXPECT_NEAR(object(*s, "Pause")["position"][1].get<float>(), 15, 1e-4);
  EXPECT_EQ(object(*s, "Pause")["position"][0], 6.0);  // x and z kept

  // Shown: linear, 0.6 s, halfway at 0.3 s.
  testing_support::run(*s, {"call GamePlayScript.ColorChangeToOne", "frames 18"});
  // 18 of 36 frames on the way down from 15 to 2.5: (15 + 2.5) / 2 = 8.75.
  EXPECT_NEAR(object(*s, "TimerBg")["position"][1].get<float>(), 8.75f, 1e-3);
  testing_support::run(*s, {"frames 18"});
  EXPECT_NEAR(object(*s, "TimerBg")["position"][1].get<float>(), 2.5f, 1e-4);
  EXPECT_NEAR(object(*s, "Pause")["position"][1].get<float>(), 2.5f, 1e-4);
}

TEST(GamePlayScriptLevels, AShowRightAfterAHideIsWhereTheHudEnds) {
  auto s = startLevel(1);
  // The hide would last until 1 s, while the show begun at 0.1 s is done at 0.7 s. If the hide
  // kept running it would have the last word and leave the HUD at 15; the wait goes past both
  // ends, so the final heights show which tween won.
  testing_support::run(*s, {"wait 1", "call GamePlayScript.ColorChangeToZero", "frames 6",
                            "call GamePlayScript.ColorChangeToOne", "wait 1.5"});
  EXPECT_NEAR(object(*s, "TimerBg")["position"][1].get<float>(), 2.5f, 1e-4);
  EXPECT_NEAR(object(*s, "Pause")["position"][1].get<float>(), 2.5f, 1e-4);
}

}  // namespace
