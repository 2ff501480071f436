#include <gtest/gtest.h>

#include <fstream>

#include "support/spy.h"

using testing_support::Spy;

namespace {

class Scenes : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("relayhaul-scenes-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    Spy::journal = &journal;
    write("A", R"({"name": "A", "objects": [
      {"id": "keeper", "name": "Keeper", "components": [{"type": "Spy", "label": "keeper"}]},
      {"id": "a1", "name": "A1", "components": [{"type": "Spy", "label": "a1"}]},
      {"id": "hidden", "name": "Hidden", "active": false, "parent": "a1"}
    ]})");
    write("B", R"({"name": "B", "objects": [
      {"name": "B1", "components": [{"type": "Spy", "label": "b1"}]}
    ]})");
    engine = testing_support::makeEngine(dir);
    errors.clear();
    engine->log().addSink([this](engine::LogLevel l, std::string_view t) {
      if (l == engine::LogLevel::Error) errors.emplace_back(t);
    });
  }
  void TearDown() override {
    engine.reset();
    Spy::journal = nullptr;
    std::filesystem::remove_all(dir);
  }
  void write(const std::string& name, const std::string& text) {
    std::ofstream(dir / (name + ".json")) << text;
  }
  std::filesystem::path dir;
  std::vector<std::string> journal, errors;
  std::unique_ptr<engine::Engine> engine;
};

TEST_F(Scenes, LoadEndsTheOldSceneButKeepsWhatWasKept) {
  engine->loadStartScene("A");
  EXPECT_EQ(journal, (std::vector<std::string>{"keeper.Awake", "a1.Awake"}));
  EXPECT_EQ(engine->findActive("Hidden"), nullptr);
  engine->keepAcrossLoads(engine->find("Keeper"));
  engine->frame(1 / 60.f);
  journal.clear();
  engine->loadScene("B");
  engine->frame(1 / 60.f);
  EXPECT_EQ(engine->sceneName(), "B");
  EXPECT_NE(engine->findActive("Keeper"), nullptr);
  EXPECT_EQ(engine->findActive("A1"), nullptr);
  // Old scene ends (after this frame's updates), then the new one awakes.
  EXPECT_EQ(journal, (std::vector<std::string>{"keeper.Update", "a1.Update", "a1.OnDisable",
                                               "a1.OnDestroy", "b1.Awake"}));
}

TEST_F(Scenes, AsyncLoadCompletesOneFrameLater) {
  engine->loadStartScene("A");
  std::vector<nlohmann::json> events;
  engine->setEventSink([&](const nlohmann::json& e) { events.push_back(e); });
  engine->loadSceneAsync("B");
  engine->frame(1 / 60.f);
  EXPECT_EQ(engine->sceneName(), "A");
  engine->frame(1 / 60.f);
  EXPECT_EQ(engine->sceneName(), "B");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["how"], "async");
}

struct BadScene {
  const char* text;
  const char* message;
};

TEST_F(Scenes, MalformedFilesAreRefusedNamingObjectAndFieldAndTheSceneRunsOn) {
  engine->loadStartScene("A");
  const BadScene cases[] = {
      {"{ not json", "not valid JSON"},
      {R"({"name": "C", "objects": [{"name": "X", "parent": "nobody"}]})",
       "object 'X', field 'parent': no object with id 'nobody'"},
      {R"({"name": "C", "objects": [{"name": "X", "components": [{"type": "Nope"}]}]})",
       "unknown component type 'Nope'"},
      {R"({"name": "C", "objects": [{"name": "X", "components": [{"type": "Spy", "lable": 1}]}]})",
       "object 'X', field 'lable': not a field of Spy"},
      {R"({"name": "C", "objects": [{"name": "X", "position": [1, 2]}]})",
       "object 'X', field 'position': expected [x, y, z]"},
      {R"({"name": "C", "objects": [{"name": "X", "components": [{"type": "Button", "onClick": [{"target": "gone", "method": "m"}]}]}]})",
       "object 'X', field 'onClick': no object with id 'gone'"},
  };
  for (const auto& c : cases) {
    write("C", c.text);
    errors.clear();
    engine->loadScene("C");
    engine->frame(1 / 60.f);
    ASSERT_EQ(errors.size(), 1u) << c.text;
    EXPECT_NE(errors[0].find("C.json"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(c.message), std::string::npos) << errors[0];
    EXPECT_EQ(engine->sceneName(), "A");
    EXPECT_NE(engine->findActive("A1"), nullptr);
    EXPECT_EQ(engine->findActive("X"), nullptr) << "nothing of the bad file stays";
  }
  EXPECT_THROW(engine->loadStartScene("Missing"), engine::SceneError);
}

}  // namespace
