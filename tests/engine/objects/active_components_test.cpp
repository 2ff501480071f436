// The engine's kept lists of active components of chosen types are what a walk of
// every object would find, in the same order, through any mix of adding, removing,
// activating, deactivating, re-parenting and destroying; and the structure version
// moves with every change that can make a looked-up part stale.
#include <gtest/gtest.h>

#include <random>
#include <typeinfo>
#include <vector>

#include "support/spy.h"

namespace {

class Marker : public engine::Component {
 public:
  static constexpr const char* kTypeName = "Marker";
};

// Not among the tracked types, so adding or destroying one must leave the tracked list unchanged.
class Other : public engine::Component {
 public:
  static constexpr const char* kTypeName = "Other";
};

std::unique_ptr<engine::Engine> makeEngine() {
  auto e = testing_support::makeEngine();
  e->registry().add<Marker>();
  e->registry().add<Other>();
  return e;
}

// The reference answer, worked out afresh on each call: components of the two tracked types, in
// the engine's object order and then in each object's component order.
std::vector<engine::Component*> walked(const engine::Engine& e) {
  std::vector<engine::Component*> out;
  e.forEachObject([&](engine::GameObject& o) {
    if (!o.activeInHierarchy()) return;
    for (const auto& c : o.components()) {
      const engine::Component& component = *c;
      // typeid of a reference to a polymorphic class gives the run-time type, and the comparison
      // wants exactly that type: a class derived from Marker would not count.
      const std::type_info& type = typeid(component);
      if (!component.isRemoved() && (type == typeid(Marker) || type == typeid(testing_support::Spy)))
        out.push_back(c.get());
    }
  });
  return out;
}

// The list is taken by reference once and read after each step, so the engine has to update it in
// place and keep its address.
TEST(ActiveComponents, MatchAWalkOfEveryObjectThroughAnyChange) {
  auto e = makeEngine();
  // Tracked from before the first object and from the middle of the run alike.
  const auto& early = e->activeComponents({typeid(Marker), typeid(testing_support::Spy)});
  // A fixed seed repeats the same run of changes, so a failing step can be reproduced.
  std::mt19937 random(7);
  std::vector<engine::ObjectRef> objects;
  // Destroyed objects are not taken out of the vector, so the result may be null even when it is
  // not empty; the cases that act on o check it first.
  auto pick = [&]() -> engine::GameObject* {
    if (objects.empty()) return nullptr;
    return objects[random() % objects.size()].get();
  };
  const std::vector<engine::Component*>* late = nullptr;
  for (int step = 0; step < 3000; ++step) {
    engine::GameObject* o = pick();
    switch (random() % 10) {
      case 0:
      case 1:
        objects.emplace_back(&e->createObject("o", random() % 3 == 0 ? o : nullptr));
        break;
      case 2:
        if (o) o->addComponent<Marker>();
        break;
      case 3:
        if (o) o->addComponent<Other>();
        break;
      case 4:
        if (o) o->addComponent<testing_support::Spy>();
        break;
      case 5:
        if (o && !o->components().empty())
          o->components()[random() % o->components().size()]->destroySelf();
        break;
      case 6:
        if (o) o->SetActive(!o->activeSelf());
        break;
      case 7:
        if (o) {
          engine::GameObject* parent = random() % 2 ? pick() : nullptr;
          bool loop = false;  // under itself: not a hierarchy
          // Climbs from the new parent to the root. With o above b above c, trying c as the parent
          // of o visits c, b, then o, and sets loop. setParent would throw std::invalid_argument
          // there and end the test.
          for (engine::GameObject* p = parent; p; p = p->parent()) loop |= p == o;
          if (!loop) o->setParent(parent);
        }
        break;
      case 8:
        if (o) {
          if (random() % 2)
            e->destroy(*o);
          else
            e->destroyImmediate(*o);
        }
        break;
      case 9:
        // Frames run in about one step of ten, so most comparisons fall between frames: the list
        // must be right straight after a change.
        e->frame(1.0f / 60.0f);
        break;
    }
    if (step == 1500) late = &e->activeComponents({typeid(Marker), typeid(testing_support::Spy)});
    ASSERT_EQ(early, walked(*e)) << "after step " << step;
    if (late) {
      ASSERT_EQ(late, &early) << "the same types give the same list";
    }
  }
  EXPECT_FALSE(early.empty());
}

TEST(ActiveComponents, StructureVersionMovesWithPartsAndParents) {
  auto e = makeEngine();
  auto& a = e->createObject("a");
  auto& b = e->createObject("b");
  // The rows share a and b and run in order: the second needs the component the first added, the
  // fourth undoes the third, and the last destroys b, so no row after it could use b.
  struct Case {
    const char* what;
    void (*change)(engine::Engine&, engine::GameObject& a, engine::GameObject& b);
    bool moves;
  };
  const Case cases[] = {
      {"a component added", [](engine::Engine&, engine::GameObject& x, engine::GameObject&) { x.addComponent<Marker>(); }, true},
      {"a component removed",
       [](engine::Engine&, engine::GameObject& x, engine::GameObject&) { x.components().front()->destroySelf(); }, true},
      {"a new parent", [](engine::Engine&, engine::GameObject& x, engine::GameObject& y) { x.setParent(&y); }, true},
      {"no parent again", [](engine::Engine&, engine::GameObject& x, engine::GameObject&) { x.setParent(nullptr); }, true},
      {"deactivated", [](engine::Engine&, engine::GameObject& x, engine::GameObject&) { x.SetActive(false); }, false},
      {"moved", [](engine::Engine&, engine::GameObject& x, engine::GameObject&) { x.transform().setPosition({1, 2, 3}); }, false},
      {"destroyed", [](engine::Engine& en, engine::GameObject&, engine::GameObject& y) { en.destroyImmediate(y); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint64_t before = e->structureVersion();
    c.change(*e, a, b);
    // Checks both ways: a row with moves false requires the version to stay put.
    EXPECT_EQ(e->structureVersion() != before, c.moves);
  }
}

}  // namespace
