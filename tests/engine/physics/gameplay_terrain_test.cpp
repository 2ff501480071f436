/*
 * Loads the gameplay scene cut down to its terrain, vehicles and delivery point, then tries the
 * placements from the level and stage tables on it. Tests gather the placements once, park the
 * vehicles not under test high up and held, set one object down, and release it to see where
 * physics takes it. All placements of a test share one world, so each pass has to park and hold
 * again what the pass before released.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>

#include "engine/scenes/scene_loader.h"
#include "game/gameplay/GroundPlacement.h"
#include "game/gameplay/LevelTable.h"
#include "game/missions/StageTables.h"
#include "tests/engine/physics/physics_fixture.h"

using namespace physics_fixture;
using engine::Vec3;

// The gameplay map's ground against every placement of the level set-up and the
// stage tables, in a world holding only the scene's physical objects (the game's
// components left out), tuned exactly as the scene tunes them.
namespace {

// One row of the tables: which object goes where, and in words which level and step asked for it,
// for failure messages.
struct Placement {
  std::string object;
  Vec3 pos, rot;
  std::string where;
};

// Walks the levels from 1 up, taking each level's set-up first and then the Move actions of its
// arrivals.
std::vector<Placement> allPlacements() {
  std::vector<Placement> out;
  auto add = [&](std::string_view object, Vec3 pos, Vec3 rot, std::string where) {
    // Exact repeats of object, position and rotation are dropped, as they would test the same
    // thing again. The first one stays, so a shared placement is reported under the earliest level
    // that uses it.
    for (const auto& p : out)
      if (p.object == object && p.pos == pos && p.rot == rot) return;
    out.push_back({std::string(object), pos, rot, std::move(where)});
  };
  for (int level = 1; level <= stages::kLevelCount; ++level) {
    const auto* row = game::gameplay::levelRow(level);
    for (int i = 0; i < row->placementCount; ++i)
      add(row->placements[i].object, row->placements[i].position, row->placements[i].rotation,
          "level " + std::to_string(level) + " set-up");
    auto arrivals = stages::levelArrivals(level);
    for (size_t n = 0; n < arrivals.size(); ++n)
      for (const auto& a : arrivals[n].actions)
        if (a.kind == stages::ActionKind::Move)
          add(a.name, a.pos, a.rot,
              "level " + std::to_string(level) + " arrival " + std::to_string(n + 1));
  }
  return out;
}

class GameplayTerrain : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::path dir = app::defaultSceneDir();
    e = makeEngine(dir);
    std::ifstream in(dir / "2_GamePlay.json");
    nlohmann::json scene = nlohmann::json::parse(in);
    // Two filters: ids picks the objects and keep picks the components left on them. A component
    // type missing here is stripped silently, so a new physical component needs adding for these
    // tests to see it.
    const std::set<std::string> keep{"RigidBody", "Collider", "VehicleController", "Hitch", "Terrain"};
    const std::set<std::string> ids{"terrain", "truck", "truckcolliders", "trailer", "car",
                                    "carcolliders", "dummy", "delivery"};
    nlohmann::json objects = nlohmann::json::array();
    for (auto o : scene["objects"]) {
      if (!ids.contains(o.value("id", ""))) continue;
      nlohmann::json comps = nlohmann::json::array();
      for (const auto& c : o["components"])
        if (keep.contains(c["type"].get<std::string>())) comps.push_back(c);
      o["components"] = comps;
      objects.push_back(o);
    }
    scene["objects"] = objects;
    engine::SceneLoader loader(e->sceneHost());
    // The reduced scene is turned back into text and goes through the normal loader, so the
    // remaining components get their values from the scene file.
    loader.replaceScene(loader.parseText(scene.dump(), (dir / "2_GamePlay.json").string()));
    terrain = &e->findActive("Terrain")->get<engine::Terrain>();
    pad = e->findActive("DeliveryPoint");
    // Added by code, since the scene does not carry a log. It records what enters the delivery
    // volume.
    padLog = &pad->addComponent<ContactLog>();
    run(*e, 1);
  }

  engine::GameObject& obj(const char* name) { return *e->findActive(name); }
  // A held body is kinematic: gravity and contacts do not move it, but code can still place it.
  void hold(const char* name, bool held) { obj(name).get<engine::RigidBody>().setKinematic(held); }
  // Out of the way, held: placed bodies meet nothing there.
  void park(const char* name, Vec3 at) {
    hold(name, true);
    obj(name).transform().setLocalPosition(at);
  }
  std::unique_ptr<engine::Engine> e;
  engine::Terrain* terrain = nullptr;
  engine::GameObject* pad = nullptr;
  ContactLog* padLog = nullptr;
};

TEST_F(GameplayTerrain, CoversTheWholeMap) {
  EXPECT_TRUE(terrain->contains(-150, 200));
  EXPECT_TRUE(terrain->contains(1450, 1900));
  // Looks at x and z alone; the height in a table plays no part.
  for (const auto& p : allPlacements()) EXPECT_TRUE(terrain->contains(p.pos.x, p.pos.z)) << p.where;
}

// The tables give x/z and heading; the ground gives the height and the tilt. Set
// down so, every driven vehicle stays where it was put, upright and at rest.
TEST_F(GameplayTerrain, EveryDrivenVehicleSetDownWhereItIsPlacedStaysThere) {
  int total = 0;
  park("Dummy_Truck", {1400, 30, 1880});
  for (const auto& p : allPlacements()) {
    bool isTruck = p.object == "Player_Truck";
    if (!isTruck && p.object != "Player_Car") continue;
    SCOPED_TRACE(p.object + " at " + p.where);
    ++total;
    const char* name = isTruck ? "Player_Truck" : "Player_Car";
    // The other vehicle goes to a far corner of the map. When the truck is under test its trailer
    // is not parked, because it has to come along; for the car it is parked as well.
    park(isTruck ? "Player_Car" : "Player_Truck", isTruck ? Vec3{-140, 30, 1880} : Vec3{-140, 60, 210});
    if (!isTruck) park("Model_Trailer", {-140, 60, 1850});
    engine::GameObject& v = obj(name);
    hold(name, true);
    v.transform().setLocalPosition(p.pos);
    v.transform().setEulerAngles(p.rot);
    // Runs while the vehicle is still held, so that it starts from the pose the ground gives and
    // not from one altered by falling.
    ASSERT_TRUE(game::gameplay::placeOnGround(*e, v));
    run(*e, 1);
    // Taken after one held frame and before the release, so the drift measured below is what
    // physics alone caused.
    const Vec3 placed = v.transform().position();
    hold(name, false);
    if (isTruck) hold("Model_Trailer", false);
    run(*e, 240);
    Vec3 at = v.transform().position();
    Vec3 up = v.transform().up();
    EXPECT_GT(up.y, 0.95f) << "tipped over";
    EXPECT_LT(v.get<engine::RigidBody>().velocity().length(), 0.1f) << "still moving";
    EXPECT_LT((at - placed).length(), 0.3f) << "moved from where it was set down";
    // Compares with the table's x and z, while the check above compares with the pose after
    // placing. Together they catch both a placement that shifts the vehicle and a vehicle that
    // rolls away.
    EXPECT_LT(std::hypot(at.x - p.pos.x, at.z - p.pos.z), 0.3f) << "not where the table puts it";
    if (isTruck) {
      Vec3 t = obj("Model_Trailer").transform().position();
      EXPECT_NEAR(t.y - terrain->heightAt(t.x, t.z), 2.11f, 0.3f) << "trailer off the ground";
    }
  }
  // The number of distinct vehicle placements, repeats left out. It guards against a loop that
  // passes because it tested nothing, and has to be updated when the tables gain or lose one.
  EXPECT_EQ(total, 31);
}

TEST_F(GameplayTerrain, EveryDeliveryPointCanBeReachedByBothVehicles) {
  park("Dummy_Truck", {1400, 30, 1880});
  for (const auto& p : allPlacements()) {
    if (p.object != "DeliveryPoint") continue;
    SCOPED_TRACE(p.where);
    pad->transform().setLocalPosition(p.pos);
    pad->transform().setEulerAngles(p.rot);
    ASSERT_TRUE(game::gameplay::placeDeliveryPoint(*e, *pad));
    for (const char* name : {"Player_Car", "Player_Truck"}) {
      bool isTruck = std::string(name) == "Player_Truck";
      park("Player_Car", {-140, 30, 1880});
      park("Player_Truck", {-140, 60, 210});
      run(*e, 1);
      // Cleared after a frame with both vehicles parked, so entries from the previous vehicle or
      // from moving the pad are not counted.
      padLog->seen.clear();
      engine::GameObject& v = obj(name);
      float g = terrain->heightAt(p.pos.x, p.pos.z);
      // The vehicle starts close above the ground at the pad's centre, the truck higher because
      // its body sits higher over its wheels.
      v.transform().setLocalPosition({p.pos.x, g + (isTruck ? 2.2f : 1.05f), p.pos.z});
      v.transform().setEulerAngles({0, 0, 0});
      run(*e, 1);
      hold(name, false);
      if (isTruck) hold("Model_Trailer", false);
      run(*e, 90);
      // The entry carries the name of the child that holds the vehicle's collider. Exactly one
      // means it got in and did not leave and enter again while settling.
      EXPECT_EQ(std::count(padLog->seen.begin(), padLog->seen.end(), "trigger:Colliders"), 1) << name << " on the ground at " << g << " under a volume at "
                                         << pad->transform().position().y;
    }
  }
}

}  // namespace
