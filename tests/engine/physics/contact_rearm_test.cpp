// Touching again after a short break is the same contact going on; after 0.2 s
// apart (12 ticks at 60 Hz, from the last tick touching to the next) it is a new
// entry. The cases sit on both sides of that boundary.
#include <gtest/gtest.h>

#include "tests/engine/physics/physics_fixture.h"

using namespace physics_fixture;
using engine::Vec3;

namespace {

constexpr int kRearmTicks = 12;

TEST(ContactRearm, ANewEntryOnlyAfterTwelveTicksApart) {
  struct Case {
    int ticksApart;  // from the last tick touching to the first touching again
    bool newEntry;
  };
  for (const Case& c : {Case{2, false}, Case{6, false}, Case{kRearmTicks - 1, false},
                        Case{kRearmTicks, true}, Case{kRearmTicks + 1, true}, Case{40, true}}) {
    SCOPED_TRACE("back after " + std::to_string(c.ticksApart) + " ticks apart");
    auto e = makeEngine();
    auto& pad = box(*e, "Pad", {0, 0, 0}, {4, 4, 4}, 0);
    pad.get<engine::Collider>().isTrigger = true;
    auto& log = pad.addComponent<ContactLog>();
    auto& crate = box(*e, "Crate", {0, 0, 0}, {1, 1, 1}, 10);
    crate.get<engine::RigidBody>().useGravity = false;
    run(*e, 5);
    ASSERT_EQ(log.seen.size(), 1u) << "the first touch is an entry";
    crate.transform().setPosition({50, 0, 0});
    run(*e, c.ticksApart - 1);
    crate.transform().setPosition({0, 0, 0});
    run(*e, 5);
    EXPECT_EQ(log.seen.size(), c.newEntry ? 2u : 1u);
  }
}

}  // namespace
