#pragma once
// The gameplay map as the game ships and loads it: its roads file and a session of the
// gameplay scene for the terrain under them. Made once per test suite (loading the
// scene is the slow part); suites that measure the map derive from it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/session/session.h"
#include "engine/core/engine.h"
#include "engine/physics/bodies.h"
#include "engine/roads/road_network.h"
#include "support/session_fixture.h"

namespace testing_support {

class ShippedMap : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    auto net = engine::RoadNetwork::load(
        engine::RoadNetwork::fileFor(app::defaultSceneDir(), "2_GamePlay"), error);
    ASSERT_TRUE(net) << error;
    roads = new engine::RoadNetwork(std::move(*net));
    session = new app::Session(sceneOptions("2_GamePlay"));
    terrain = &session->engine().find("Terrain").get<engine::Terrain>();
  }
  static void TearDownTestSuite() {
    delete roads;
    delete session;
    roads = nullptr;
    session = nullptr;
    terrain = nullptr;
  }
  static float ground(float x, float z) { return terrain->heightAt(x, z); }

  inline static engine::RoadNetwork* roads = nullptr;
  inline static app::Session* session = nullptr;
  inline static engine::Terrain* terrain = nullptr;
};

}  // namespace testing_support
