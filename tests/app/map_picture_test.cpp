// The map picture: the whole gameplay map from above, each leg's road in its
// level's colour, the hazards where the scene has them.
#include "app/map/map_picture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/session/session.h"
#include "engine/core/engine.h"
#include "engine/physics/bodies.h"
#include "support/session_fixture.h"

namespace {

TEST(MapPicture, DrawsTheWholeMapWithEveryRoadInItsLevelsColour) {
  app::Session s(testing_support::sceneOptions("2_GamePlay"));
  std::string error;
  auto roads = engine::RoadNetwork::load(
      engine::RoadNetwork::fileFor(app::defaultSceneDir(), "2_GamePlay"), error);
  ASSERT_TRUE(roads) << error;
  engine::Image img;
  ASSERT_TRUE(app::drawMap(s.engine(), *roads, img, error)) << error;
  EXPECT_EQ(img.width, 801);   // 1600 m at 2 m a pixel
  EXPECT_EQ(img.height, 851);  // 1700 m
  // The middle of level 4's long road (drawn under no other) in level 4's green.
  const engine::Road* r = roads->find(4, 0);
  ASSERT_NE(r, nullptr);
  const engine::Vec3 mid = r->points[r->points.size() / 2];
  const uint8_t* p = img.at(static_cast<int>((mid.x + 150) / 2), static_cast<int>((1900 - mid.z) / 2));
  EXPECT_EQ(p[0], 46);
  EXPECT_EQ(p[1], 204);
  EXPECT_EQ(p[2], 113);
  // Level 1's pond in blue.
  const engine::Vec3 w = s.engine().find("Water1").transform().position();
  const uint8_t* q = img.at(static_cast<int>((w.x + 150) / 2), static_cast<int>((1900 - w.z) / 2));
  EXPECT_GT(q[2], 200);
  EXPECT_LT(q[0], 60);
  // Level 1's gate in yellow over its road: the boom's middle, where the road is drawn too.
  engine::GameObject& boom = s.engine().find("Gate1_Barrier");
  const engine::Vec3 g = boom.transform().position() + boom.transform().forward() * 5;
  const uint8_t* y = img.at(static_cast<int>((g.x + 150) / 2), static_cast<int>((1900 - g.z) / 2));
  EXPECT_EQ(y[0], 255);
  EXPECT_EQ(y[1], 230);
  EXPECT_EQ(y[2], 0);
}

TEST(MapPicture, WritesAPngFile) {
  const auto file = std::filesystem::temp_directory_path() /
                    ("relayhaul_map_test_" + std::to_string(::getpid()) + ".png");
  std::filesystem::remove(file);
  auto options = testing_support::sceneOptions("0_MainMenu");
  ASSERT_EQ(app::writeMapPicture(options, file), 0);
  engine::Image back;
  ASSERT_TRUE(engine::readPng(file, back));
  EXPECT_EQ(back.width, 801);
  std::filesystem::remove(file);
}

// Whatever the map holds, the picture stays a sane size and every drawing stays
// inside it (the sanitizer build checks that no pixel coordinate overflows).
TEST(MapPicture, HugeMapsAndFarCoordinatesStayInsideAPictureOfBoundedSize) {
  app::Session s(testing_support::sceneOptions("2_GamePlay"));
  auto& terrain = s.engine().findActive("Terrain")->get<engine::Terrain>();
  struct Case {
    const char* name;
    float spacing;
    int width, height;  // expected picture
  };
  const Case cases[] = {
      {"a map at the extent limit", engine::Terrain::kMaxExtent / 425, 3855, 4096},
      {"a map of 4 cm cells", 0.04f, 9, 9},
  };
  engine::RoadNetwork roads;
  engine::Road far;
  far.width = engine::RoadNetwork::kMaxWidth;
  far.points = {{-1e6f, 0, -1e6f}, {1e6f, 0, 1e6f}, {1e6f, 0, -1e6f}};
  roads.roads.push_back(far);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> heights = terrain.heights();
    terrain.setHeights(terrain.columns(), terrain.rows(), c.spacing, heights);
    engine::Image img;
    std::string error;
    ASSERT_TRUE(app::drawMap(s.engine(), roads, img, error)) << error;
    EXPECT_EQ(img.width, c.width);
    EXPECT_EQ(img.height, c.height);
  }
  // A terrain beyond the limits is said, not drawn.
  terrain.setHeights(terrain.columns(), terrain.rows(), 3e38f, std::vector<float>(terrain.heights()));
  engine::Image img;
  std::string error;
  EXPECT_FALSE(app::drawMap(s.engine(), roads, img, error));
  EXPECT_NE(error.find("at most 16384 m"), std::string::npos) << error;
}

}  // namespace
