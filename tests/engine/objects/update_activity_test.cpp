// Update runs exactly while an object is active in the hierarchy: not on a frame
// it is off (by itself or through a parent), again from the frame it is back on,
// and a component whose Start turns its own object off never updates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/spy.h"

namespace {

class SwitchesOffInStart : public engine::Component {
 public:
  static constexpr const char* kTypeName = "SwitchesOffInStart";
  int updates = 0;
  void Start() override { gameObject().SetActive(false); }
  void Update() override { ++updates; }
};

TEST(UpdateActivity, UpdatesOnlyWhileActiveInTheHierarchy) {
  auto e = testing_support::makeEngine();
  e->registry().add<SwitchesOffInStart>();
  auto& parent = e->createObject("parent");
  auto& child = e->createObject("child", &parent);
  auto& spy = child.addComponent<testing_support::Spy>();
  auto& shy = e->createObject("shy").addComponent<SwitchesOffInStart>();
  struct Step {
    const char* what;
    void (*change)(engine::GameObject& parent, engine::GameObject& child);
    int updatesAfter;  // the child's, after the change and one frame
  };
  const Step steps[] = {
      {"first frame", [](engine::GameObject&, engine::GameObject&) {}, 1},
      {"child off", [](engine::GameObject&, engine::GameObject& c) { c.SetActive(false); }, 1},
      {"child back on", [](engine::GameObject&, engine::GameObject& c) { c.SetActive(true); }, 2},
      {"parent off", [](engine::GameObject& p, engine::GameObject&) { p.SetActive(false); }, 2},
      {"child toggled under the parent that is off",
       [](engine::GameObject&, engine::GameObject& c) {
         c.SetActive(false);
         c.SetActive(true);
       },
       2},
      {"parent back on", [](engine::GameObject& p, engine::GameObject&) { p.SetActive(true); }, 3},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.change(parent, child);
    e->frame(1.0f / 60.0f);
    EXPECT_EQ(spy.updates, s.updatesAfter);
  }
  EXPECT_EQ(shy.updates, 0);
}

}  // namespace
