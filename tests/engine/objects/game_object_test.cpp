// Scene objects used from a file that sees only the objects' own headers (and the
// registry to declare a type), as a game component's file may.
#include "engine/objects/game_object.h"

#include <gtest/gtest.h>

#include "engine/registry/registry.h"
#include "support/bare_engine.h"

namespace {

class Counter : public engine::Component {
 public:
  static constexpr const char* kTypeName = "Counter";
  int updates = 0;
  void Update() override { ++updates; }
};

class Unregistered : public engine::Component {
 public:
  static constexpr const char* kTypeName = "Unregistered";
};

TEST(GameObject, AddComponentOfATypeWorksWithoutTheEngineHeader) {
  testing_support::BareEngine world;
  world.registry().add<Counter>();
  engine::GameObject& o = world.object("o");
  Counter& c = o.addComponent<Counter>();
  EXPECT_EQ(o.tryGet<Counter>(), &c);
  EXPECT_EQ(o.findComponent("Counter"), &c);
  world.frame();
  EXPECT_EQ(c.updates, 1);
  EXPECT_THROW(o.addComponent<Unregistered>(), std::logic_error);
  EXPECT_THROW((void)o.get<Unregistered>(), engine::MissingObject);
}

// A hook that puts an object under its own grandchild gets an error line from the
// engine's guard; the tree stays as it was and stays walkable.
TEST(GameObject, ParentInsideTheObjectIsRefusedAndChangesNothing) {
  testing_support::BareEngine world;
  engine::GameObject& a = world.object("a");
  engine::GameObject& b = world.object("b");
  engine::GameObject& c = world.object("c");
  b.setParent(&a);
  c.setParent(&b);
  EXPECT_THROW(a.setParent(&c), std::invalid_argument);
  EXPECT_EQ(a.parent(), nullptr);
  EXPECT_EQ(c.parent(), &b);
  ASSERT_EQ(b.children().size(), 1u);
  EXPECT_EQ(c.path(), "a/b/c");
  EXPECT_EQ(a.findChild("nothing"), nullptr);
  a.setParent(&a);  // itself: nothing to do
  EXPECT_EQ(a.parent(), nullptr);
}

}  // namespace
