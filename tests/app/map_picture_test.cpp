// The map picture: the whole gameplay map from above, each leg's road in its
// level's colour, the hazards where the scene has them.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/map/map_picture.h"
#include "app/session/session.h"
#include "engine/core/engine.h"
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
  const auto file = std::filesystem::temp_directory_path() / "relayhaul_map_test.png";
  std::filesystem::remove(file);
  auto options = testing_support::sceneOptions("0_MainMenu");
  ASSERT_EQ(app::writeMapPicture(options, file), 0);
  engine::Image back;
  ASSERT_TRUE(engine::readPng(file, back));
  EXPECT_EQ(back.width, 801);
  std::filesystem::remove(file);
}

}  // namespace
