/*
 * Checks how scenes replace one another and how a bad scene file is turned away. The fixture
 * writes scenes A and B into a folder of its own and builds an engine on it; Spy components write
 * their lifecycle calls to a journal, and a log sink collects error lines. A test loads A, asks
 * for another scene and steps a frame, because a requested load takes effect in a frame and not in
 * the call. The refusal tests pass tables of broken files through one helper, which overwrites C
 * each time and expects A to run on.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "support/spy.h"

using testing_support::Spy;

namespace {

// A scene file, written as "C", that must not load, and what its error says.
struct BadScene {
  // Plain pointers that own nothing: a text put together at run time must stay in a named string
  // for as long as its case is used.
  const char* text;
  const char* message;
};

class Scenes : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name make the folder unique, so tests run side by side do not
    // overwrite each other's scenes.
    dir = std::filesystem::temp_directory_path() /
          ("relayhaul-scenes-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    // Set before a scene can load, since the Spies report from their Awake on.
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
    // The engine goes first, while the journal and the folder it works with still exist. The
    // static pointer is cleared next, because the vector it points to ends with this fixture.
    engine.reset();
    Spy::journal = nullptr;
    std::filesystem::remove_all(dir);
  }
  void write(const std::string& name, const std::string& text) {
    std::ofstream(dir / (name + ".json")) << text;
  }
  // Loaded over the running scene "A": one error naming the file and what is wrong,
  // and "A" runs on with nothing of the bad file in it.
  void expectRefused(const BadScene& c) {
    write("C", c.text);
    errors.clear();
    engine->loadScene("C");
    // The load is carried out during this frame, so the errors and the scene name can be judged
    // only after it.
    engine->frame(1 / 60.f);
    // A failed ASSERT leaves only this helper, so the caller's loop still tries the other cases.
    // It also guards the reads of errors[0] below.
    ASSERT_EQ(errors.size(), 1u) << c.text;
    EXPECT_NE(errors[0].find("C.json"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(c.message), std::string::npos) << errors[0];
    EXPECT_EQ(engine->sceneName(), "A");
    EXPECT_NE(engine->findActive("A1"), nullptr);
    // The broken files name their faulty object X, and neither A nor B has one, so finding it
    // would mean a half-built scene was left behind.
    EXPECT_EQ(engine->findActive("X"), nullptr) << "nothing of the bad file stays";
  }
  std::filesystem::path dir;
  std::vector<std::string> journal, errors;
  std::unique_ptr<engine::Engine> engine;
};

TEST_F(Scenes, LoadEndsTheOldSceneButKeepsWhatWasKept) {
  engine->loadStartScene("A");
  EXPECT_EQ(journal, (std::vector<std::string>{"keeper.Awake", "a1.Awake"}));
  EXPECT_EQ(engine->findActive("Hidden"), nullptr);
  // Only Keeper is marked to outlive the load; A1 stays unmarked and has to end with its scene.
  engine->keepAcrossLoads(engine->find("Keeper"));
  engine->frame(1 / 60.f);
  // Drops the Awake calls and the first frame's updates, so the list compared below holds just the
  // frame that swaps the scenes. Keeper then shows one Update and neither an end nor a second
  // Awake.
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
  // The first frame after the request still belongs to A; a plain loadScene would have swapped
  // within it. The second frame brings B and the single event.
  engine->frame(1 / 60.f);
  EXPECT_EQ(engine->sceneName(), "A");
  engine->frame(1 / 60.f);
  EXPECT_EQ(engine->sceneName(), "B");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["how"], "async");
}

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
  for (const BadScene& c : cases) expectRefused(c);
  // The start scene has no running scene to fall back on, so its failure reaches the caller as an
  // exception instead of a log line.
  EXPECT_THROW(engine->loadStartScene("Missing"), engine::SceneError);
}

// Files written to take the game down: each is the loader's own message naming the
// file, the object and the field, and the running scene goes on.
TEST_F(Scenes, HostileFilesAreRefusedAndTheSceneRunsOn) {
  engine->loadStartScene("A");
  // 60000 nested arrays stand where a string belongs. The expected message is the one about
  // nesting, so depth has to be judged before the field's type.
  const std::string deepField = R"({"name": "C", "objects": [{"name": "X", "components": [{"type": "Spy", "label": )" +
                                std::string(60000, '[') + std::string(60000, ']') + "}]}]}";
  const std::string deepObjects = R"({"name": "C", "objects": [{"name": "X", "comment": )" +
                                  [] {
                                    std::string t;
                                    // Each round opens one more object, and the matching braces
                                    // are added after the innermost 1, so the text is valid JSON
                                    // and only its depth is at fault.
                                    for (int i = 0; i < 58000; ++i) t += "{\"a\":";
                                    return t + "1" + std::string(58000, '}');
                                  }() +
                                  "}]}";
  const std::string twoTargets = R"({"id": "t", "name": "T", "components": [{"type": "Spy"}]})";
  // Puts the binding on X's button and gives the file a second object, T with a Spy, for it to
  // point at. The target therefore resolves, and only the method can be wrong.
  auto withButton = [&](const std::string& binding) {
    return R"({"name": "C", "objects": [)" + twoTargets +
           R"(, {"name": "X", "components": [{"type": "Button", "onClick": [)" + binding + "]}]}]}";
  };
  // Named strings, because the cases below keep only the pointers from c_str().
  const std::string misspelt = withButton(R"({"target": "t", "method": "Pnig"})");
  const std::string notAName = withButton(R"({"target": "t", "method": 5})");
  // An object without a usable name is reported by its place, '#1' for the first. 4294967297 is
  // 2^32 + 1 and would turn into 1 if cut to 32 bits, so it must be refused and not wrapped. 1e300
  // fits a double but not a float, hence the complaints about finite values.
  const BadScene cases[] = {
      {R"({"name": "C", "objects": [{"id": 5}]})", "object '#1', field 'name': expected a string"},
      {R"({"name": "C", "objects": [{"name": "X", "id": 5}]})", "object 'X', field 'id': expected a string"},
      {R"({"name": "C", "objects": [{"name": ["X"]}]})", "object '#1', field 'name': expected a string"},
      {R"({"name": "C", "objects": [{"name": "X", "tag": null}]})", "object 'X', field 'tag': expected a string"},
      {R"({"name": "C", "objects": [{"name": "X", "components": [{"type": "Spy", "label": 3}]}]})",
       "object 'X', field 'label': expected a string"},
      {R"({"name": "C", "objects": [{"id": "a", "name": "X", "parent": "a"}]})",
       "object 'X', field 'parent': an object cannot be its own parent"},
      {R"({"name": "C", "objects": [{"id": "a", "name": "X", "parent": "b"}, {"id": "b", "name": "Y", "parent": "a"}]})",
       "the parents form a cycle: 'X' -> 'Y' -> 'X'"},
      {R"({"name": "C", "objects": [{"id": "r", "name": "R"}, {"id": "a", "name": "X", "parent": "c"}, {"id": "b", "name": "Y", "parent": "a"}, {"id": "c", "name": "Z", "parent": "b"}]})",
       "the parents form a cycle"},
      {deepField.c_str(), "a scene may nest at most 32"},
      {deepObjects.c_str(), "a scene may nest at most 32"},
      {R"({"name": "C", "objects": [{"name": "X", "components": [{"type": "Terrain", "columns": 1e20}]}]})",
       "object 'X', field 'columns': expected a whole number"},
      {R"({"name": "C", "objects": [{"name": "X", "components": [{"type": "Terrain", "rows": 2.5}]}]})",
       "object 'X', field 'rows': expected a whole number"},
      {R"({"name": "C", "objects": [{"name": "X", "components": [{"type": "Terrain", "columns": 4294967297}]}]})",
       "object 'X', field 'columns': expected a whole number"},
      {R"({"name": "C", "objects": [{"name": "X", "components": [{"type": "Collider", "shape": "mesh", "triangles": [0, 1, 4294967297]}]}]})",
       "object 'X', field 'triangles': vertex indices must be whole numbers from 0"},
      {R"({"name": "C", "objects": [{"name": "X", "components": [{"type": "Camera", "orthographicSize": 1e300}]}]})",
       "object 'X', field 'orthographicSize': the value must be finite"},
      {R"({"name": "C", "objects": [{"name": "X", "components": [{"type": "Camera", "main": 1}]}]})",
       "object 'X', field 'main': expected true or false"},
      {R"({"name": "C", "objects": [{"name": "X", "position": [1e300, 0, 0]}]})",
       "object 'X', field 'position': values must be finite"},
      {misspelt.c_str(), "object 'X', field 'onClick': object 'T' has no operation 'Pnig'"},
      {notAName.c_str(), "object 'X', field 'onClick': unexpected JSON: type must be string"},
  };
  for (const BadScene& c : cases) expectRefused(c);
  // A correct binding to an operation loads.
  write("C", withButton(R"({"target": "t", "method": "Ping"})"));
  // Forgets the error of the last refused case, so the check below speaks for this load alone.
  errors.clear();
  engine->loadScene("C");
  engine->frame(1 / 60.f);
  // The text after the check is evaluated only when it fails, so errors[0] is not read from an
  // empty list.
  EXPECT_TRUE(errors.empty()) << errors[0];
  EXPECT_EQ(engine->sceneName(), "C");
}

}  // namespace
