// A scene's roads and heightfield come with it: read once by the scene loader,
// shared by a reload of the same unchanged file, read again when the file changed,
// and a refused file costs the scene nothing but its roads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "engine/physics/bodies.h"
#include "engine/roads/road_network.h"
#include "support/spy.h"

namespace {

// One road of three points. The changed file in a later test has two roads, so the number of roads
// tells which version was read.
constexpr const char* kRoads = R"({"roads": [{"name": "L1-0", "level": 1, "leg": 0,
  "points": [[0, 0, 0], [10, 0, 0], [20, 0, 5]]}]})";

class SceneAssets : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("relayhaul-assets-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    write("Map.json", R"({"name": "Map", "objects": [
      {"name": "Marker"},
      {"name": "Ground", "position": [-10, 0, -10], "components": [
        {"type": "Terrain", "columns": 2, "rows": 2, "spacing": 20, "heights": [0, 1, 2, 3]}]}
    ]})");
    // A scene with neither a roads file nor a Terrain, for checking that both go away and that
    // having none is no error.
    write("Menu.json", R"({"name": "Menu", "objects": [{"name": "Title"}]})");
    write("roads_Map.json", kRoads);
    engine = testing_support::makeEngine(dir);
    engine->log().addSink([this](engine::LogLevel l, std::string_view t) {
      if (l == engine::LogLevel::Error) errors.emplace_back(t);
    });
  }
  void TearDown() override {
    // The engine ends before its scene folder is removed.
    engine.reset();
    std::filesystem::remove_all(dir);
  }
  void write(const std::string& name, const std::string& text) {
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before a load looks at it.
    std::ofstream(dir / name, std::ios::trunc) << text;
  }
  void load(const char* scene) {
    engine->loadScene(scene);
    // loadScene only asks for the scene; this frame carries the load out.
    engine->frame(1 / 60.f);
  }
  std::filesystem::path dir;
  std::vector<std::string> errors;
  std::unique_ptr<engine::Engine> engine;
};

TEST_F(SceneAssets, TheRoadsAndTheGroundComeWithTheSceneAndGoWithIt) {
  engine->loadStartScene("Map");
  const engine::RoadNetwork* roads = engine->roads();
  ASSERT_NE(roads, nullptr);
  ASSERT_EQ(roads->roads.size(), 1u);
  EXPECT_EQ(roads->roads[0].points.size(), 3u);
  const engine::Terrain* ground = engine->ground();
  ASSERT_NE(ground, nullptr);
  EXPECT_EQ(&ground->gameObject(), engine->findActive("Ground"));
  // Ground sits at (-10, -10) with two samples a side, 20 m apart, so it reaches to (10, 10). That
  // corner is the last of the heights 0, 1, 2, 3.
  EXPECT_FLOAT_EQ(ground->heightAt(10, 10), 3) << "the samples were read with the scene";
  EXPECT_EQ(engine->sceneAssets().heightfield, ground->sharedField()) << "the asset is the ground's samples";


  load("Map");  // a restart: the unchanged file is not read again
  // Equal addresses mean the network was shared, not parsed again into an equal copy.
  EXPECT_EQ(engine->roads(), roads);
  EXPECT_NE(engine->ground(), nullptr);
  // The old pointer is only compared and not followed, since its Terrain ended with the scene
  // before.
  EXPECT_NE(engine->ground(), ground) << "the new scene's own Terrain";

  load("Menu");
  EXPECT_EQ(engine->roads(), nullptr);
  EXPECT_EQ(engine->ground(), nullptr);
  EXPECT_EQ(engine->sceneAssets().heightfield, nullptr);
  // Menu used no roads, yet the network read for Map outlasted it.
  load("Map");  // back from the menus: still the roads read at first
  EXPECT_EQ(engine->roads(), roads);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(SceneAssets, AChangedRoadsFileIsReadAgain) {
  engine->loadStartScene("Map");
  // Holds a share in the first network, so that it can still be looked at after the reload has
  // replaced it.
  const auto first = engine->sceneAssets().roads;
  ASSERT_TRUE(first);
  write("roads_Map.json", R"({"roads": [{"name": "L1-0", "level": 1, "leg": 0,
    "points": [[0, 0, 0], [30, 0, 0]]}, {"name": "L1-1", "level": 1, "leg": 1,
    "points": [[30, 0, 0], [60, 0, 0]]}]})");
  // A file rewritten within the clock's step still differs in size.
  load("Map");
  ASSERT_NE(engine->roads(), nullptr);
  EXPECT_EQ(engine->roads()->roads.size(), 2u);
  // A reload must put a new network in place and leave the old one as it was, not refill it.
  EXPECT_EQ(first->roads.size(), 1u) << "whoever still holds the old roads keeps them whole";
}

TEST_F(SceneAssets, ARefusedRoadsFileCostsTheSceneOnlyItsRoads) {
  const struct {
    const char* name;
    const char* text;
  } cases[] = {
      {"not JSON", "{\"roads\": ["},
      {"a point that is no point", R"({"roads": [{"name": "x", "points": [[0, 0]]}]})"},
  };
  // Each round overwrites the same roads file and loads Map again, so the second also shows that a
  // refused file leaves nothing behind that spoils the next load.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    errors.clear();
    write("roads_Map.json", c.text);
    load("Map");
    EXPECT_EQ(engine->sceneName(), "Map") << "the scene itself loaded";
    EXPECT_NE(engine->findActive("Marker"), nullptr);
    // A changed file that is refused must leave the scene without roads.
    EXPECT_EQ(engine->roads(), nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("roads of 'Map' not used"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("roads_Map.json"), std::string::npos) << errors[0];
  }
}

}  // namespace
