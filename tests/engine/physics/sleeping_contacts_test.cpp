// Contacts of a body asleep where it rests: they go on without new entries, and
// whatever wakes, moves or removes either side makes the next touch an entry again,
// unless the two were apart for less than the re-arm time.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tests/engine/physics/physics_fixture.h"

using namespace physics_fixture;
using engine::Vec3;

namespace {

// A crate asleep on a static plate, inside a tall trigger pad, over the ground.
struct Resting {
  std::unique_ptr<engine::Engine> e = makeEngine();
  engine::GameObject& ground = flatGround(*e, 200);
  engine::GameObject& plate = box(*e, "Plate", {0, 0.25f, 0}, {3, 0.5f, 3}, 0);
  engine::GameObject& pad = box(*e, "Pad", {0, 2, 0}, {6, 4, 6}, 0);
  engine::GameObject& crate = box(*e, "Crate", {0, 1.05f, 0}, {1, 1, 1}, 5);
  ContactLog& log = crate.addComponent<ContactLog>();

  Resting() {
    pad.get<engine::Collider>().isTrigger = true;
    run(*e, 300);
  }
  int count(const std::string& what) const {
    return static_cast<int>(std::count(log.seen.begin(), log.seen.end(), what));
  }
  void place(engine::GameObject& o, Vec3 at) { o.transform().setPosition(at); }
};

struct Case {
  const char* name;
  std::function<void(Resting&)> act;
  int plate, pad, ground;  // new entries after the act
};

TEST(SleepingContactsTest, WhatWakesMovesOrRemovesASleeperMakesItsNextTouchAnEntry) {
  const Case cases[] = {
      {"woken where it rests", [](Resting& r) { r.crate.get<engine::RigidBody>().setVelocity({}); },
       0, 0, 0},
      {"hops off the plate and lands on it again",
       [](Resting& r) { r.crate.get<engine::RigidBody>().setVelocity({0, 4, 0}); }, 1, 0, 0},
      {"placed on the ground and back on the plate",
       [](Resting& r) {
         r.place(r.crate, {30, 0.6f, 0});
         run(*r.e, 60);
         r.place(r.crate, {0, 1.05f, 0});
       },
       1, 1, 1},
      {"taken out of the world a while",
       [](Resting& r) {
         r.crate.SetActive(false);
         run(*r.e, 30);
         r.crate.SetActive(true);
       },
       1, 1, 0},
      {"its collider replaced",
       [](Resting& r) {
         r.e->removeComponent(r.crate.get<engine::Collider>());
         r.crate.addComponent<engine::Collider>().size = {1, 1, 1};
       },
       1, 1, 0},
      {"the pad moved away a while and back",
       [](Resting& r) {
         r.place(r.pad, {50, 2, 0});
         run(*r.e, 30);
         r.place(r.pad, {0, 2, 0});
       },
       0, 1, 0},
      {"the pad moved away for a moment and back",
       [](Resting& r) {
         r.place(r.pad, {50, 2, 0});
         run(*r.e, 2);
         r.place(r.pad, {0, 2, 0});
       },
       0, 0, 0},
      {"the plate moved out from under it", [](Resting& r) { r.place(r.plate, {40, 0.25f, 0}); },
       0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Resting r;
    ASSERT_TRUE(r.crate.get<engine::RigidBody>().isSleeping());
    ASSERT_EQ(r.count("collision:Plate"), 1);
    ASSERT_EQ(r.count("trigger:Pad"), 1);
    run(*r.e, 120);  // asleep well past the re-arm time: still the same contacts
    ASSERT_EQ(r.log.seen.size(), 2u);
    c.act(r);
    run(*r.e, 360);
    EXPECT_EQ(r.count("collision:Plate"), 1 + c.plate);
    EXPECT_EQ(r.count("trigger:Pad"), 1 + c.pad);
    EXPECT_EQ(r.count("collision:Ground"), c.ground);
    EXPECT_TRUE(r.crate.get<engine::RigidBody>().isSleeping()) << "asleep again";
    // Asleep again: frozen once more and quiet.
    const size_t settled = r.log.seen.size();
    run(*r.e, 120);
    EXPECT_EQ(r.log.seen.size(), settled);
  }
}

}  // namespace
