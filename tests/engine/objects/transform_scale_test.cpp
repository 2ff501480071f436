// World positions through scaled parents: a child's offset stretches with every
// scale above it, and placing it at a world position puts it exactly there.
#include <gtest/gtest.h>

#include "support/spy.h"

namespace {

using engine::Vec3;

TEST(TransformScale, WorldPositionsFollowEveryScaleAboveAndPlacingRoundTrips) {
  struct Case {
    const char* name;
    Vec3 grandScale, parentAt, parentScale, childAt, world;
  };
  // The last row by hand: child offset 1 times parent scale 3 is 3, plus the parent's own 1 is 4,
  // times the grandparent's 2 is 8. The grandparent is never moved, so it adds only its scale.
  for (const Case& c : {
           Case{"unscaled", {1, 1, 1}, {10, 0, 0}, {1, 1, 1}, {1, 2, 3}, {11, 2, 3}},
           Case{"parent doubled", {1, 1, 1}, {10, 0, 0}, {2, 2, 2}, {1, 2, 3}, {12, 4, 6}},
           Case{"parent stretched on one axis", {1, 1, 1}, {0, 0, 0}, {1, 1, 3}, {1, 1, 1}, {1, 1, 3}},
           Case{"grandparent and parent", {2, 2, 2}, {1, 0, 0}, {3, 3, 3}, {1, 0, 0}, {8, 0, 0}},
       }) {
    SCOPED_TRACE(c.name);
    // A new engine for each row, so no object or scale carries over.
    auto e = testing_support::makeEngine();
    auto& grand = e->createObject("grand");
    grand.transform().setLocalScale(c.grandScale);
    auto& parent = e->createObject("parent", &grand);
    parent.transform().setLocalPosition(c.parentAt);
    parent.transform().setLocalScale(c.parentScale);
    auto& child = e->createObject("child", &parent);
    child.transform().setLocalPosition(c.childAt);
    const Vec3 world = child.transform().position();
    EXPECT_NEAR(world.x, c.world.x, 1e-4f);
    EXPECT_NEAR(world.y, c.world.y, 1e-4f);
    EXPECT_NEAR(world.z, c.world.z, 1e-4f);
    // Placing has to undo the same chain: in the last row x = 5 becomes a local (5 / 2 - 1) / 3 =
    // 0.5, and reading it back must give 5 again.
    child.transform().setPosition({5, 6, 7});
    const Vec3 placed = child.transform().position();
    EXPECT_NEAR(placed.x, 5, 1e-4f);
    EXPECT_NEAR(placed.y, 6, 1e-4f);
    EXPECT_NEAR(placed.z, 7, 1e-4f);
  }
}

}  // namespace
