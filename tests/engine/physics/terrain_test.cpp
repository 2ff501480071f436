#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tests/engine/physics/physics_fixture.h"

using namespace physics_fixture;
using engine::Vec3;

namespace {

// The height the game reads off a terrain is the surface the bodies roll on.
TEST(TerrainTest, HeightAtMatchesTheCollisionSurface) {
  auto e = makeEngine();
  auto& g = e->createObject("Terrain");
  g.transform().setPosition({-20, 3, 10});
  std::mt19937 random(7);
  std::uniform_real_distribution<float> height(-4, 6);
  std::vector<float> h(9 * 7);
  for (float& v : h) v = height(random);
  auto& t = g.addComponent<engine::Terrain>();
  t.setHeights(9, 7, 3, h);
  g.addComponent<engine::Collider>().shape = engine::ColliderShape::Terrain;
  EXPECT_FLOAT_EQ(t.heightAt(-20, 10), 3 + h[0]);
  EXPECT_FLOAT_EQ(t.heightAt(-20 + 24, 10 + 18), 3 + h.back());
  std::uniform_real_distribution<float> x(-20, 4), z(10, 28);
  for (int i = 0; i < 200; ++i) {
    float px = x(random), pz = z(random);
    auto hit = e->physics().raycast({px, 50, pz}, {0, -1, 0}, 100);
    ASSERT_TRUE(hit) << px << ", " << pz;
    EXPECT_NEAR(hit->point.y, t.heightAt(px, pz), 2e-3f) << px << ", " << pz;
  }
  EXPECT_TRUE(t.contains(4, 28));
  EXPECT_FALSE(t.contains(4.1f, 28));
}

// Terrains built in code or from a scene's own fields meet the loader's limits, and
// the height look-up stays inside the samples whatever point it is asked about.
TEST(TerrainLimits, SamplesBeyondTheLimitsAreUnusableAndHeightAtStaysInside) {
  struct Case {
    const char* name;
    int columns, rows;
    float spacing;
    float height;
    const char* says;  // empty: usable
  };
  const Case cases[] = {
      {"ordinary", 3, 3, 4, 1, ""},
      {"float-overflowing spacing", 3, 3, 3e38f, 1, "at most 16384 m"},
      {"infinite spacing", 3, 3, INFINITY, 1, "spacing"},
      {"spacing 0", 3, 3, 0, 1, "spacing"},
      {"too many columns", 4000, 2, 1, 1, "2 to 2049"},
      {"height beyond the limit", 3, 3, 4, 1e9f, "within 32768 m"},
      {"height NaN", 3, 3, 4, std::nanf(""), "within 32768 m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = makeEngine();
    auto& g = e->createObject("Terrain");
    auto& t = g.addComponent<engine::Terrain>();
    t.setHeights(c.columns, c.rows, c.spacing,
                 std::vector<float>(static_cast<size_t>(c.columns) * c.rows, c.height));
    g.addComponent<engine::Collider>().shape = engine::ColliderShape::Terrain;
    e->frame(1.0f / 60);  // the physics builds the ground, or refuses it
    const std::string problem = t.validate();
    if (*c.says == 0) EXPECT_TRUE(problem.empty()) << problem;
    else EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
    // Read by the minimap and the map whatever validate said: never out of bounds.
    for (float x : {std::nanf(""), -INFINITY, INFINITY, -1e38f, 0.0f, 5.0f, 1e38f})
      for (float z : {std::nanf(""), 0.0f, 1e38f}) {
        const float h = t.heightAt(x, z);
        if (std::isfinite(c.height)) {
          EXPECT_TRUE(h == c.height || h == 0) << x << ", " << z << " -> " << h;
        }
      }
  }
}

}  // namespace

namespace {

// The physics reads the very samples the terrain holds, no copy, and keeps them for
// as long as its shape lives: samples replaced after the shape was made stay alive
// (the bodies still roll on them) until the shape goes with its object.
TEST(TerrainSamples, TheShapeSharesTheSamplesAndHoldsThemWhileItLives) {
  auto e = makeEngine();
  auto& g = e->createObject("Terrain");
  auto& t = g.addComponent<engine::Terrain>();
  t.setHeights(5, 5, 2, std::vector<float>(25, 1.0f));
  g.addComponent<engine::Collider>().shape = engine::ColliderShape::Terrain;
  const std::weak_ptr<const engine::Heightfield> shaped = t.sharedField();
  auto ground = [&] { return e->physics().raycast({4, 50, 4}, {0, -1, 0}, 100); };
  ASSERT_TRUE(ground());
  EXPECT_EQ(shaped.use_count(), 2) << "the terrain and the shape, no copy of the samples";

  t.setHeights(5, 5, 2, std::vector<float>(25, 7.0f));
  EXPECT_NE(t.sharedField(), shaped.lock());
  ASSERT_FALSE(shaped.expired()) << "the shape still points at its samples";
  auto hit = ground();
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->point.y, 1.0f, 1e-3f);

  e->destroy(g);
  e->frame(1.0f / 60.0f);
  ground();
  EXPECT_TRUE(shaped.expired()) << "gone with the shape";
}

// Reading a scene's fields one by one changes the samples in place only while no
// one else holds them.
TEST(TerrainSamples, EditingSharedSamplesCopiesThemFirst) {
  auto e = makeEngine();
  auto& t = e->createObject("Terrain").addComponent<engine::Terrain>();
  t.setHeights(2, 2, 1, {0, 0, 0, 0});
  const auto before = t.sharedField();
  t.editField().heights[0] = 5;
  EXPECT_EQ(before->heights[0], 0) << "a reader's samples never change under it";
  EXPECT_EQ(t.heights()[0], 5);
  const engine::Heightfield* alone = &t.field();
  t.editField().heights[1] = 6;
  EXPECT_EQ(&t.field(), alone) << "held by the terrain alone: changed in place";
}

}  // namespace
