#include <gtest/gtest.h>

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

}  // namespace
