/*
 * Pins down the order in which the engine calls components and what happens to objects that are
 * switched off, destroyed, renamed or looked up. Spy components write each hook they receive to
 * one shared journal, and the tests compare it after running frames by hand. The journal has to be
 * in place before the engine is made and to outlast it, because hooks can run for as long as the
 * engine lives.
 */
#include <gtest/gtest.h>

#include "support/spy.h"

using testing_support::Spy;

namespace {

class Lifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    Spy::journal = &journal;
    engine = testing_support::makeEngine();
  }
  void TearDown() override {
    // The engine goes first, since a spy destroyed with it may still write to the journal.
    engine.reset();
    Spy::journal = nullptr;
  }
  // `addComponent` runs Awake before it returns, so the label set afterwards appears only from the
  // next hook on.
  Spy& spy(const std::string& name, engine::GameObject* parent = nullptr) {
    engine::GameObject& o = engine->createObject(name, parent);
    Spy& s = o.addComponent<Spy>();
    s.label = name;
    return s;
  }
  std::vector<std::string> journal;
  std::unique_ptr<engine::Engine> engine;
};

TEST_F(Lifecycle, AwakeAtCreationStartOnceBeforeFirstUpdate) {
  Spy& a = spy("a");
  EXPECT_EQ(journal, (std::vector<std::string>{"spy.Awake"}));  // label set after Awake
  journal.clear();
  engine->frame(1 / 60.f);
  engine->frame(1 / 60.f);
  EXPECT_EQ(journal, (std::vector<std::string>{"a.Start", "a.Update", "a.Update"}));
  EXPECT_EQ(a.updates, 2);
}

TEST_F(Lifecycle, InactiveObjectsNeitherStartNorUpdateUntilActivated) {
  engine::GameObject& parent = engine->createObject("parent");
  Spy& child = spy("child", &parent);
  parent.SetActive(false);
  EXPECT_FALSE(child.gameObject().activeInHierarchy());
  // Switching off the parent leaves the child's own flag alone, which is why the child comes back
  // with its parent.
  EXPECT_TRUE(child.gameObject().activeSelf());
  engine->frame(1 / 60.f);
  EXPECT_EQ(child.updates, 0);
  journal.clear();
  parent.SetActive(true);
  engine->frame(1 / 60.f);
  EXPECT_EQ(journal, (std::vector<std::string>{"child.Start", "child.Update"}));
}

TEST_F(Lifecycle, DeactivationDisablesChildrenAndDestroyWaitsForTheFrameEnd) {
  engine::GameObject& root = engine->createObject("root");
  spy("kid", &root);
  engine->frame(1 / 60.f);
  journal.clear();
  // OnDisable runs inside this call; no frame is needed.
  root.SetActive(false);
  EXPECT_EQ(journal, (std::vector<std::string>{"kid.OnDisable"}));

  journal.clear();
  Spy& doomed = spy("doomed");
  engine::ObjectRef ref(&doomed.gameObject());
  engine->destroy(doomed.gameObject());
  EXPECT_TRUE(ref) << "destroy takes effect at the end of the frame";
  engine->frame(1 / 60.f);
  EXPECT_FALSE(ref);
  EXPECT_EQ(journal.back(), "doomed.OnDestroy");
  // The shell is reused, but the old reference stays dead.
  engine::GameObject& reborn = engine->createObject("reborn");
  EXPECT_FALSE(ref);
  EXPECT_TRUE(engine::ObjectRef(&reborn));
}

TEST_F(Lifecycle, FindSeesActiveObjectsOnlyAndFollowsRenames) {
  // Two objects share the name on purpose: the one made first is found until it is switched off,
  // then the other.
  engine::GameObject& a = engine->createObject("Target");
  engine::GameObject& b = engine->createObject("Target");
  EXPECT_EQ(engine->findActive("Target"), &a);
  a.SetActive(false);
  EXPECT_EQ(engine->findActive("Target"), &b);
  b.setName("Other");
  EXPECT_EQ(engine->findActive("Target"), nullptr);
  EXPECT_EQ(engine->findActive("Other"), &b);
  // An object called "Target" still exists but is inactive, so `find` throws where `findActive`
  // gives null.
  EXPECT_THROW(engine->find("Target"), engine::MissingObject);
}

struct Finder : engine::Component {
  static constexpr const char* kTypeName = "Finder";
  // Throws on each update, as no object has this name.
  void Update() override { engine().find("Nowhere").SetActive(false); }
};

TEST_F(Lifecycle, MissingObjectInAHookIsLoggedAndTheFrameGoesOn) {
  engine->registry().add<Finder>();
  std::vector<std::string> errors;
  engine->log().addSink([&](engine::LogLevel l, std::string_view t) {
    if (l == engine::LogLevel::Error) errors.emplace_back(t);
  });
  engine->createObject("seeker").addComponent<Finder>();
  // Made after the seeker, so its update comes after the one that throws.
  Spy& after = spy("after");
  engine->frame(1 / 60.f);
  engine->frame(1 / 60.f);
  // One error for each of the two frames: a component that throws is not switched off and is
  // called again.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("Finder.Update on 'seeker'"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("'Nowhere'"), std::string::npos) << errors[0];
  EXPECT_EQ(after.updates, 2) << "the next component still updates";
}

TEST_F(Lifecycle, CallByNameReachesTheRegisteredOperation) {
  Spy& s = spy("caller");
  EXPECT_TRUE(engine->callMethod(s.gameObject(), "Ping", "test"));
  EXPECT_EQ(journal.back(), "caller.Ping");
  EXPECT_FALSE(engine->callMethod(s.gameObject(), "Pong", "test"));
}

// Wakes another object from its own Update, in the middle of a frame.
class Waker : public engine::Component {
 public:
  static constexpr const char* kTypeName = "Waker";
  engine::GameObject* sleeper = nullptr;
  void Update() override {
    if (sleeper) sleeper->SetActive(true);
    // Cleared so that it wakes the sleeper just once.
    sleeper = nullptr;
  }
};

TEST_F(Lifecycle, AnObjectActivatedMidFrameStartsBeforeItsFirstUpdate) {
  engine->registry().add<Waker>();
  Waker& waker = engine->createObject("waker").addComponent<Waker>();
  engine::GameObject& sleeper = engine->createObject("sleeper");
  sleeper.SetActive(false);
  Spy& s = sleeper.addComponent<Spy>();  // its Update comes after the waker's
  s.label = "sleeper";
  // The waker gets its own Start and first update here with no sleeper set, leaving only the
  // waking for the next frame.
  engine->frame(1 / 60.f);
  journal.clear();
  waker.sleeper = &sleeper;
  engine->frame(1 / 60.f);  // the waker wakes it here
  EXPECT_EQ(journal, std::vector<std::string>{}) << "no Update before its Start";
  // The sleeper woke too late to be started in the last frame, so its Start and first Update both
  // come in this one.
  engine->frame(1 / 60.f);
  EXPECT_EQ(journal, (std::vector<std::string>{"sleeper.Start", "sleeper.Update"}));
}

// A reference to a removed component must not find the component that took its
// place in memory.
TEST_F(Lifecycle, AComponentRefDoesNotFindANewComponentAtTheSameAddress) {
  engine::GameObject& o = engine->createObject("o");
  // From the first removal on, this serves only as an address to compare with and is not read
  // through.
  Spy* first = &o.addComponent<Spy>();
  engine::ComponentRef<Spy> ref(first);
  ASSERT_EQ(ref.get(), first);
  bool reused = false;
  // The allocator decides whether the old address comes back, so several rounds are tried. Each
  // removes the current spy, runs a frame to free it and adds another.
  for (int attempt = 0; attempt < 64 && !reused; ++attempt) {
    engine->removeComponent(*o.tryGet<Spy>());
    engine->frame(1 / 60.f);  // the removed component's memory goes here
    reused = &o.addComponent<Spy>() == first;
  }
  if (!reused) GTEST_SKIP() << "the allocator never handed the address back (sanitizer quarantine)";
  // The address now belongs to a live spy of the same type, so a reference that compared addresses
  // alone would return it.
  EXPECT_EQ(ref.get(), nullptr);
}

}  // namespace
