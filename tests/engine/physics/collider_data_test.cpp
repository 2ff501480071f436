/*
 * Checks that bad component data is refused with a message that leads to the mistake. A table of
 * bad fields feeds one parameterized test, which wraps each in a one-object scene, loads it and
 * searches the error for the file, object, field and problem. A number too large to parse has its
 * own test, since it fails before any object or field can be named. The last test breaks colliders
 * in code, past the loader, where the engine must log each one and run on without it.
 */
#include <gtest/gtest.h>

#include "engine/scenes/scene_loader.h"
#include "tests/engine/physics/physics_fixture.h"

using namespace physics_fixture;

namespace {

// One object with one component whose fields are `fields` (JSON text).
std::string sceneWith(const std::string& type, const std::string& fields) {
  // The raw text stops just after an opening quote, which the type and the next quote complete.
  // The comma goes in only when there are fields, or the JSON would be invalid: Collider with a
  // radius of 0 ends as {"type": "Collider", "radius": 0}.
  return R"({"name": "bad", "objects": [{"id": "a", "name": "Crate", "components": [{"type": ")" +
         type + "\"" + (fields.empty() ? "" : ", " + fields) + "}]}]}";
}

struct BadField {
  const char* type;
  const char* fields;
  const char* field;    // named in the message
  const char* problem;  // part of the message
};

class ColliderData : public ::testing::TestWithParam<BadField> {};

TEST_P(ColliderData, IsRefusedWhenTheSceneLoadsNamingFileObjectAndField) {
  const BadField& c = GetParam();
  auto e = makeEngine();
  engine::SceneLoader loader(e->sceneHost());
  try {
    // The second argument is the name the error must quote. Both calls sit inside the try, so it
    // does not matter which of them refuses the data.
    engine::SceneFile file = loader.parseText(sceneWith(c.type, c.fields), "scenes/bad.json");
    loader.replaceScene(file);
    // FAIL returns from the test at once, so accepted data never reaches the check after the
    // catch.
    FAIL() << "accepted " << c.fields;
  } catch (const engine::SceneError& err) {
    std::string m = err.what();
    EXPECT_NE(m.find("scenes/bad.json"), std::string::npos) << m;
    EXPECT_NE(m.find("object 'Crate'"), std::string::npos) << m;
    EXPECT_NE(m.find(std::string("field '") + c.field + "'"), std::string::npos) << m;
    EXPECT_NE(m.find(c.problem), std::string::npos) << m;
  }
  EXPECT_EQ(e->findActive("Crate"), nullptr);  // nothing of the refused scene remains
}

// Zero and negative values have separate rows, so a check that catches only one of them fails. The
// heightmap rows also depend on the disk: one file must not exist, and the short one must hold 8
// samples where its grid needs 9.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColliderData,
    ::testing::Values(
        BadField{"Collider", R"("size": [0, 1, 1])", "size", "greater than 0"},
        BadField{"Collider", R"("size": [1, -2, 1])", "size", "greater than 0"},
        BadField{"Collider", R"("radius": 0)", "radius", "greater than 0"},
        BadField{"Collider", R"("radius": -0.5)", "radius", "greater than 0"},
        BadField{"Collider", R"("height": -1)", "height", "greater than 0"},
        BadField{"Collider", R"("radius": "big")", "radius", "number"},
        BadField{"Collider", R"("friction": -1)", "friction", "negative"},
        BadField{"Collider", R"("bounciness": 2)", "bounciness", "between 0 and 1"},
        BadField{"Collider", R"("shape": "cone")", "shape", "unknown shape"},
        BadField{"Collider", R"("triangles": [0, 1])", "triangles", "three per triangle"},
        BadField{"RigidBody", R"("mass": 0)", "mass", "greater than 0"},
        BadField{"RigidBody", R"("mass": -5)", "mass", "greater than 0"},
        BadField{"Terrain", R"("spacing": 0)", "spacing", "greater than 0"},
        BadField{"Terrain", R"("heightmap": "no_such_heightmap.json")", "heightmap", "cannot be read"},
        BadField{"Terrain", R"("heightmap": "../outside.json")", "heightmap", "inside the scene folder"},
        BadField{"Terrain", R"("heightmap": "physics_heightmap_short.json")", "heightmap",
                 "expected 9 samples, found 8"},
        BadField{"Hitch", R"("axles": 9)", "axles", "0 to 4"},
        BadField{"VehicleController", R"("wheelRadius": 0)", "wheelRadius", "greater than 0"},
        BadField{"VehicleController", R"("suspensionStiffness": -3)", "suspensionStiffness",
                 "greater than 0"},
        BadField{"VehicleController", R"("motorForce": "lots")", "motorForce", "number"},
        BadField{"MinimapSystem", R"("range": 0)", "range", "greater than 0"}));

// JSON has no infinity: a number beyond a float's range is refused with the file.
TEST(ColliderDataOverflow, ANumberTooLargeIsRefusedAsInvalid) {
  auto e = makeEngine();
  engine::SceneLoader loader(e->sceneHost());
  try {
    // 1e999 is past even a double's largest value, about 1.8e308, so parseText alone must throw
    // and no scene is put in place.
    loader.parseText(sceneWith("Collider", R"("size": [1, 1e999, 1])"), "scenes/bad.json");
    FAIL() << "accepted";
  } catch (const engine::SceneError& err) {
    EXPECT_NE(std::string(err.what()).find("scenes/bad.json: not valid JSON"), std::string::npos)
        << err.what();
  }
}

TEST(ColliderDataInCode, ABadColliderBuiltInCodeIsLoggedAndLeftOut) {
  auto e = makeEngine();
  std::vector<std::string> errors;
  // Only errors are kept, so warnings do not disturb the count below. The text is copied into a
  // string because a string_view does not own what it shows.
  e->log().addSink([&](engine::LogLevel level, std::string_view text) {
    if (level == engine::LogLevel::Error) errors.emplace_back(text);
  });
  flatGround(*e);
  auto& crate = box(*e, "Crate", {0, 5, 0}, {1, 1, 1}, 10);
  crate.get<engine::Collider>().size = {1, 0, 1};
  auto& ground = *e->findActive("Ground");
  // One height fewer than the 81 the grid calls for, which the message checked below reports.
  ground.get<engine::Terrain>().editField().heights.pop_back();
  auto& mesh = box(*e, "Ramp", {0, 0, 0}, {1, 1, 1}, 0);
  auto& m = mesh.get<engine::Collider>();
  m.shape = engine::ColliderShape::Mesh;
  m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  // The count of three is right for one triangle; the fault is the index 5, as three vertices
  // allow only 0 to 2.
  m.triangles = {0, 1, 5};
  // At 60 frames a second this is 2 s, in which a free fall covers about 19.6 m: from 5 the crate
  // ends near -15, far below the limit of -5. Ground that still held it would stop it near 0.
  run(*e, 120);
  auto logged = [&](const std::string& part) {
    return std::count_if(errors.begin(), errors.end(),
                         [&](const std::string& m) { return m.find(part) != std::string::npos; });
  };
  // The total and the three single counts work together: each fault is logged exactly once over
  // all the frames, and no other error appears.
  EXPECT_EQ(errors.size(), 3u);
  EXPECT_EQ(logged("Collider on 'Ground': terrain: expected 81 heights"), 1);
  EXPECT_EQ(logged("Collider on 'Crate': a box needs a size greater than 0"), 1);
  EXPECT_EQ(logged("Collider on 'Ramp': a triangle names vertex 5 of 3"), 1);
  // Nothing solid under the crate: it falls on (logged once, not every frame).
  EXPECT_LT(crate.transform().position().y, -5.0f);
}

}  // namespace
