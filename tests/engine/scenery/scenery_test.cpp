// The scenery's file, its cells and solids, and what a frame draws of it.
#include "engine/scenery/scenery.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/scenery_view.h"
#include "engine/render/mesh_library.h"
#include "support/session_fixture.h"
#include "tests/engine/physics/physics_fixture.h"

namespace {

using engine::SceneryFile;
using engine::Vec3;

// One kind with a box collider, one without: the least a file can say.
const char* kTwoKinds = R"({"cell": 50, "kinds": [
  {"name": "post", "mesh": "scenery_conifer", "far": "scenery_conifer_far", "near": 100,
   "farthest": 400, "thin": true, "colliders": [{"box": [0, 1, 0, 0.5, 1, 0.5]}],
   "paints": [[0.1, 0.4, 0.2], [0.2, 0.5, 0.1]]},
  {"name": "shrub", "mesh": "scenery_bush", "near": 100}],
 "instances": [)";

// Completes kTwoKinds, which stops inside the open instances list. A row is [kind, x, y, z, yaw,
// scale, paint], with kind 0 the post and kind 1 the shrub; the rows come without the outer
// brackets.
std::string withInstances(const std::string& rows) { return std::string(kTwoKinds) + rows + "]}"; }

TEST(SceneryFile, ReadsKindsAndInstances) {
  std::string error;
  // The first row has a value of its own in nearly each place, so a mix-up of columns would show:
  // kind 0 at (1, 2, 3), turned by 90, scaled by 1.5, in paint 1, the second of the post's two.
  auto f = SceneryFile::parse(withInstances("[0, 1, 2, 3, 90, 1.5, 1], [1, -4, 0, 8, 0, 1, 0]"),
                              "s.json", error);
  ASSERT_TRUE(f) << error;
  EXPECT_EQ(f->cell, 50);
  ASSERT_EQ(f->kinds.size(), 2u);
  EXPECT_EQ(f->kinds[0].farMesh, "scenery_conifer_far");
  EXPECT_EQ(f->kinds[0].colliders.size(), 1u);
  EXPECT_TRUE(f->kinds[1].colliders.empty());
  EXPECT_EQ(f->kinds[1].farthest, 100) << "no far mesh: drawn out to its near distance";
  ASSERT_EQ(f->instances.size(), 2u);
  EXPECT_EQ(f->instances[0].position, (Vec3{1, 2, 3}));
  EXPECT_EQ(f->instances[0].paint, 1);
}

TEST(SceneryFile, PackedInstancesReadAsTheirRowsDo) {
  // [1, -4, 0.5, 8, 90, 1.5, 0] and [0, 1000, -2, 0.25, 359.99, 1, 1], packed.
  std::string error;
  auto rows = SceneryFile::parse(
      withInstances("[1, -4, 0.5, 8, 90, 1.5, 0], [0, 1000, -2, 0.25, 359.99, 1, 1]"), "a", error);
  ASSERT_TRUE(rows) << error;
  // Here the instances list stays empty and "packed" carries the same two instances. At 18 bytes
  // each they make 36 bytes, which is 48 base64 characters.
  auto packed = SceneryFile::parse(
      std::string(kTwoKinds) + "], \"packed\": \"AQDcBSgjYPD///QBAABAHwAAAAHoA5+MQEIPADD4///6AAAA\"}", "b",
      error);
  ASSERT_TRUE(packed) << error;
  ASSERT_EQ(packed->instances.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    // Kind and paint are indices and must match exactly. Position, scale and yaw are compared
    // within a tolerance, so the packed form may round them slightly.
    const engine::SceneryInstance &a = rows->instances[i], &b = packed->instances[i];
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.paint, b.paint);
    EXPECT_NEAR(a.scale, b.scale, 1e-3f);
    EXPECT_NEAR(a.yaw, b.yaw, 1e-2f);
    EXPECT_NEAR((a.position - b.position).length(), 0, 1e-3f);
  }
}

TEST(SceneryFile, RefusesWhatCannotBeUsedNamingWhere) {
  // The texts are std::string because many are built on the spot by withInstances and have to
  // outlive the expression that made them.
  struct Case {
    std::string text, expected;
  } cases[] = {
      {"{", "not valid JSON"},
      {"[]", "expected an object"},
      {R"({"kinds": []})", "'instances'"},
      {R"({"cell": 1, "kinds": [], "instances": []})", "'cell'"},
      {R"({"kinds": [{"mesh": "m"}], "instances": []})", "kind 0: 'name' is missing"},
      {R"({"kinds": [{"name": "a", "mesh": "m", "colliders": [{"ball": [1]}]}], "instances": []})",
       "kind 0: a collider is"},
      {R"({"kinds": [{"name": "a", "mesh": "m", "colliders": [{"box": [0, 0, 0, 0, 1, 1]}]}], "instances": []})",
       "size: must be greater than 0"},
      {R"({"kinds": [{"name": "a", "mesh": "m", "paints": [[2, 0, 0]]}], "instances": []})",
       "channels run from 0 to 1"},
      {withInstances("[2, 0, 0, 0, 0, 1, 0]"), "instance 0: the kind must be the index"},
      {withInstances("[0, 0, 0, 0, 0, 1, 0], [0, 0, 0, 0, 0, 1, 2]"), "instance 1: the paint"},
      {withInstances("[0, 0, 0, 0, 0, 0, 0]"), "scale: must be greater than 0"},
      {withInstances("[0, 0, 0, 0, 0, 99, 0]"), "scale: at most 20"},
      {withInstances("[0, 1e9, 0, 0, 0, 1, 0]"), "x: expected a number within"},
      {withInstances("[0, 0, 0, 0, 0, 1]"), "expected [kind, x, y, z, yaw, scale, paint]"},
      {withInstances("[-1, 0, 0, 0, 0, 1, 0]"), "the kind and the paint must be indices"},
      {std::string(kTwoKinds) + "], \"packed\": \"AA*A\"}", "'packed': expected the instances as base64"},
      {std::string(kTwoKinds) + "], \"packed\": \"AAAA\"}", "expected 18 bytes an instance, found 3"},
      // kind 2 of two
      {std::string(kTwoKinds) + "], \"packed\": \"AgDoAwAAAAAAAAAAAAAAAAAA\"}",
       "packed instance 0: the kind must be the index"},
  };
  for (const Case& c : cases) {
    std::string error;
    // A refusal returns nothing and fills in error; the two checks after it want both the reason
    // and, at the very start, the name passed in as the file.
    EXPECT_FALSE(SceneryFile::parse(c.text, "s.json", error)) << c.text;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.text << "\n -> " << error;
    // rfind with position 0 can match only at the start, so this asks whether the message begins
    // with the file's name.
    EXPECT_EQ(error.rfind("s.json: ", 0), 0u) << error;
  }
}

class SceneryWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    e = physics_fixture::makeEngine();
    // Parsing reports through its own error string; this list catches what the engine logs as an
    // error while a test runs.
    e->log().addSink([this](engine::LogLevel level, std::string_view text) {
      if (level == engine::LogLevel::Error) errors.emplace_back(text);
    });
  }
  // Takes a shortcut past the scene loader: the rows are parsed from text and moved into a Scenery
  // component on a new object. The reference stays good while the engine keeps that object.
  engine::Scenery& sceneryFrom(const std::string& rows) {
    std::string error;
    auto f = SceneryFile::parse(withInstances(rows), "s.json", error);
    EXPECT_TRUE(f) << error;
    auto& s = e->createObject("Scenery").addComponent<engine::Scenery>();
    s.use(std::move(*f));
    return s;
  }
  std::unique_ptr<engine::Engine> e;
  std::vector<std::string> errors;
};

TEST(SceneryLoad, AMissingOrBadFileIsOneErrorAndTheScenePlaysWithoutScenery) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("relayhaul_scenery_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "broken.json") << "{\"kinds\": [}";
  // Valid JSON whose only instance asks for kind 7 where there are two kinds, so it passes the
  // syntax check and fails on the index.
  std::ofstream(dir / "huge_kind.json") << withInstances("[7, 0, 0, 0, 0, 1, 0]");
  struct Case {
    std::string file, expected;
  } cases[] = {{"absent.json", "absent.json"},
               {"broken.json", "broken.json: not valid JSON"},
               {"huge_kind.json", "instance 0: the kind must be"},
               {"../escape.json", "not a file name in the scene folder"},
               {"/etc/passwd", "not a file name in the scene folder"}};
  // Each case rewrites scene.json with another scenery file name and starts a fresh session on it,
  // so neither log lines nor loaded state carry over. The last two names are turned down for their
  // form: their message speaks of the name, while absent.json is reported as a file.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::ofstream(dir / "scene.json") << R"({"name": "scene", "objects": [{"name": "Scenery",
        "components": [{"type": "Scenery", "file": ")" << c.file << R"("}]}]})";
    app::SessionOptions o = physics_fixture::options("scene");
    o.sceneDir = dir;
    app::Session s(o);
    testing_support::run(s, {"frames 3"});
    // The object and its component do exist, since the scene itself loaded; only the scenery data
    // is lacking.
    EXPECT_FALSE(s.engine().find("Scenery").get<engine::Scenery>().loaded());
    std::vector<std::string> errors = testing_support::logTexts(s, "error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(c.expected), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("the scene plays without scenery"), std::string::npos) << errors[0];
  }
  std::filesystem::remove_all(dir);
}

TEST_F(SceneryWorld, InstancesAreKeptByCellWithOneSolidBodyACellThatHasColliders) {
  // Cells of 50 m: two posts in one, a post in another, a shrub alone in a third.
  engine::Scenery& s = sceneryFrom(
      "[0, 10, 0, 10, 0, 1, 0], [1, 120, 0, 10, 0, 1, 0], [0, 60, 0, 10, 30, 2, 1], "
      "[0, 20, 0, 15, 0, 1, 0]");
  ASSERT_TRUE(s.loaded());
  // With cells of 50 m, x = 10 and x = 20 fall in the same cell, x = 60 in the next and x = 120 in
  // the one after. All z values lie below 50, so four instances give three cells.
  ASSERT_EQ(s.cells().size(), 3u);
  EXPECT_EQ(s.solidPartCount(), 0u) << "solid from the frames on, not at once";
  // Builds the bodies without stepping a frame; the check before it shows that use() alone creates
  // none.
  s.buildSolids();
  EXPECT_TRUE(s.solid());
  EXPECT_EQ(s.solidPartCount(), 3u) << "one box a post, none for the shrub";
  size_t total = 0;
  for (const engine::Scenery::Cell& c : s.cells()) {
    total += c.count;
    // A cell is a run of count entries from first in instances(). The two posts that share a cell
    // are first and last in the file, so the list is grouped by cell and does not keep the file's
    // order.
    for (uint32_t i = c.first; i < c.first + c.count; ++i) {
      const Vec3 p = s.instances()[i].position;
      EXPECT_TRUE(p.x >= c.boundsMin.x && p.x <= c.boundsMax.x && p.z >= c.boundsMin.z &&
                  p.z <= c.boundsMax.z);
      // The drawn pose: at the base, scaled.
      const engine::SceneryInstance& at = s.instances()[i];
      // matrix() must equal the general composition of position, a turn about the y axis and an
      // even scale. All 16 elements are compared, so a wrong sign in the rotation shows on the
      // post turned by 30.
      const engine::Mat4 m = engine::Scenery::matrix(at);
      const engine::Mat4 expected = engine::Mat4::trs(
          at.position, engine::Quat::axisAngle({0, 1, 0}, at.yaw), {at.scale, at.scale, at.scale});
      for (int k = 0; k < 16; ++k) EXPECT_NEAR(m.m[k], expected.m[k], 1e-5f) << k;
    }
    // The cell at x = 120 holds nothing but the shrub, which has no collider, so its solids must
    // be 0; the other two cells must have a body.
    const bool onlyShrub = c.count == 1 && s.instances()[c.first].kind == 1;
    EXPECT_EQ(c.solids != 0, !onlyShrub);
  }
  // Together with the three cells counted above, this shows that no instance was lost or listed
  // twice in the grouping.
  EXPECT_EQ(total, 4u);
}

TEST_F(SceneryWorld, APostStopsACarWithoutAnEventAndAShrubLetsItThrough) {
  physics_fixture::flatGround(*e);
  // A post 25 m ahead of one car, a shrub 25 m ahead of another.
  sceneryFrom("[0, 0, 0, 25, 0, 1, 0], [1, 20, 0, 25, 0, 1, 0]");
  // Each car starts at z = 0 on the x of its own obstacle, 0 for the post and 20 for the shrub, so
  // the two runs do not meet.
  engine::GameObject& blocked = physics_fixture::car(*e, {0, 1.2f, 0});
  engine::GameObject& free = physics_fixture::car(*e, {20, 1.2f, 0});
  auto& seen = blocked.addComponent<physics_fixture::ContactLog>();
  for (engine::GameObject* c : {&blocked, &free}) c->get<engine::VehicleController>().throttle = 1;
  // buildSolids is not called here: the posts must become solid from the frames themselves, well
  // before the car arrives.
  physics_fixture::run(*e, 60 * 8);
  // The car's nose (2.1 m ahead of its centre) against the post's near face (0.5 m).
  EXPECT_LT(blocked.transform().position().z, 25 - 0.5f - 2.1f + 0.3f);
  // The limit above is 25 - 0.5 - 2.1 + 0.3 = 22.7. Without this lower bound a car that never
  // moved would pass both that check and the one on speed.
  EXPECT_GT(blocked.transform().position().z, 15.0f) << "it got there";
  EXPECT_LT(blocked.get<engine::RigidBody>().velocity().length(), 1.0f) << "and stands there";
  EXPECT_GT(free.transform().position().z, 40.0f) << "a shrub is no obstacle";
  EXPECT_TRUE(seen.seen.empty()) << "scenery reports no contact: " << seen.seen.front();
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// What a frame draws of one kind at each distance, near and far, high and low detail.
TEST_F(SceneryWorld, AFrameDrawsNearMeshesNearFarMeshesFartherAndThinsOnLowDetail) {
  std::string rows;
  for (int i = 0; i < 30; ++i) {
    const int z = 20 + i * 20;  // 20 .. 600 m ahead
    // The separator goes before each row but the first, so the list has no stray comma. Thirty
    // posts stand in one line along z, 20 m apart.
    rows += (i ? ", " : "") + std::string("[0, 0, 0, ") + std::to_string(z) + ", 0, 1, 0]";
  }
  engine::Scenery& s = sceneryFrom(rows);
  rows.clear();
  const engine::MeshLibrary& lib = engine::MeshLibrary::shared();
  const int nearMesh = lib.find("scenery_conifer"), farMesh = lib.find("scenery_conifer_far");
  engine::Log log;
  // The view is used directly, without a renderer, and is kept for both cases, so the change of
  // detail has to take effect on a view that has already drawn.
  engine::SceneryView view(log, lib);
  struct Case {
    engine::GraphicsDetail detail;
    int near, far;  // instances expected
  } cases[] = {
      // Near to 100 m (20..80: 4), far out to 400 (100..340: 13; from 350 on one in two:
      // 380); low: 60 and 240 m, a third of them (thinned from 210 m on: none there).
      {engine::GraphicsDetail::High, 4, 14},
      {engine::GraphicsDetail::Low, 1, 3},
  };
  for (const Case& c : cases) {
    engine::FrameView f;
    f.hasCamera = true;
    f.detail = c.detail;
    // The camera stands 2 m above the start of the row and looks along +z, so the posts are all
    // ahead and distance alone decides which are drawn and how.
    f.camera = engine::CameraView::make({0, 2, 0}, {}, 60, 640, 360, 0.3f, 2000);
    view.emit(s, f);
    int near = 0, far = 0;
    for (const engine::DrawInstance& d : f.instances) {
      EXPECT_EQ(d.pass, engine::DrawPass::Solid);
      // A comparison counts as 1 or 0, so each sum is the number of instances drawn with that
      // mesh.
      near += d.mesh.mesh == nearMesh;
      far += d.mesh.mesh == farMesh;
    }
    EXPECT_EQ(near, c.near) << static_cast<int>(c.detail);
    EXPECT_EQ(far, c.far) << static_cast<int>(c.detail);
    // Near and far together make up the whole list, so no other mesh was drawn.
    EXPECT_EQ(near + far, static_cast<int>(f.instances.size()));
    // Turned away, nothing.
    f.instances.clear();
    f.camera = engine::CameraView::make({0, 2, 0}, engine::Quat::axisAngle({0, 1, 0}, 180), 60, 640,
                                        360, 0.3f, 2000);
    // The list was emptied first, so what it holds now could come only from this call. Turned by
    // 180 degrees about y, the camera has the whole row behind it.
    view.emit(s, f);
    EXPECT_TRUE(f.instances.empty());
  }
}

}  // namespace
