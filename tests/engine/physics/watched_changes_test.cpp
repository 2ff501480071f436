// Each physics world counts the scene changes it has to catch up with through the
// transforms it reads; an object put above a body later is read from then on.
#include <gtest/gtest.h>

#include "physics_fixture.h"

namespace {

using namespace physics_fixture;

TEST(WatchedChanges, AParentGivenToARestingBodyLaterMovesItWhenItMoves) {
  auto e = makeEngine();
  flatGround(*e);
  engine::GameObject& crate = box(*e, "Crate", {0, 0.5f, 0}, {1, 1, 1}, 20);
  run(*e, 240);  // settled and asleep
  engine::GameObject& pallet = e->createObject("Pallet");
  crate.setParent(&pallet, true);
  run(*e, 5);
  pallet.transform().setPosition({12, 0, 0});
  run(*e, 5);
  EXPECT_NEAR(crate.transform().position().x, 12, 0.05) << "moved with its parent";
  auto hit = e->physics().raycast({12, 5, 0}, {0, -1, 0}, 10);
  ASSERT_TRUE(hit && hit->collider);
  EXPECT_EQ(&hit->collider->gameObject(), &crate) << "its body went along";
}

// Two sessions in one process: a world at rest stays at rest while another moves.
TEST(WatchedChanges, AnotherWorldsChangesLeaveAWorldAtRestAsItWas) {
  auto a = makeEngine(), b = makeEngine();
  flatGround(*a);
  flatGround(*b);
  engine::GameObject& still = box(*a, "Still", {0, 0.5f, 0}, {1, 1, 1}, 20);
  engine::GameObject& moved = box(*b, "Moved", {0, 0.5f, 0}, {1, 1, 1}, 20);
  run(*a, 240);
  run(*b, 240);
  const engine::Vec3 at = still.transform().position();
  for (int i = 0; i < 30; ++i) {
    moved.transform().setPosition({static_cast<float>(i), 0.5f, 0});
    run(*b, 1);
    run(*a, 1);
  }
  EXPECT_NEAR(still.transform().position().x, at.x, 1e-4);
  EXPECT_NEAR(still.transform().position().y, at.y, 1e-4);
}

}  // namespace
