// The frame view the backends draw, taken from the scenes without GL: every mesh
// name known, unknown ones drawn as boxes and reported once, bodies drawn between
// physics steps, water and marker placed on the ground, roads lying on the terrain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "app/session/session.h"
#include "engine/core/engine.h"
#include "engine/core/frame_view_builder.h"
#include "engine/core/scene_camera.h"
#include "engine/packages/effects.h"
#include "engine/physics/bodies.h"
#include "engine/physics/vehicle_controller.h"
#include "engine/render/road_mesh.h"
#include "engine/roads/road_network.h"
#include "support/session_fixture.h"

namespace {

using engine::Vec3;

struct Batch {
  engine::Log log;
  std::vector<std::string> errors;
  engine::FrameViewBuilder batch{log};
  Batch() {
    log.addSink([this](engine::LogLevel level, std::string_view text) {
      if (level == engine::LogLevel::Error) errors.emplace_back(text);
    });
  }
};

std::unique_ptr<app::Session> level(int n) {
  auto s = std::make_unique<app::Session>(testing_support::sceneOptions("2_GamePlay"));
  testing_support::run(*s, {"prefs set levelConditions int " + std::to_string(n),
                            "prefs set Level int 8", "frames 1"});
  return s;
}

size_t solidTriangles(const engine::FrameView& view) {
  size_t n = 0;
  for (const engine::DrawInstance& d : view.instances) {
    if (d.pass != engine::DrawPass::Solid) continue;
    const engine::ProceduralMesh& m = view.library->mesh(d.mesh.mesh);
    n += (d.mesh.part == engine::MeshPart::Body ? m.body : m.wheel).triangleCount();
  }
  return n;
}

// The blended instances' vertices in the world, as the backend would place them.
std::vector<engine::Vertex> blendedVertices(const engine::FrameView& view) {
  std::vector<engine::Vertex> out;
  for (const engine::DrawInstance& d : view.instances) {
    if (d.pass != engine::DrawPass::Blended) continue;
    for (engine::Vertex v : view.library->mesh(d.mesh.mesh).body.vertices) {
      const Vec3 p = d.world.transformPoint({v.px, v.py, v.pz});
      v.px = p.x, v.py = p.y, v.pz = p.z;
      out.push_back(v);
    }
  }
  return out;
}

engine::GameObject& withRenderer(engine::Engine& e, const std::string& name, Vec3 at,
                                 const std::string& mesh, const std::string& material = "default") {
  engine::GameObject& o = e.createObject(name);
  o.transform().setPosition(at);
  auto& r = o.addComponent<engine::MeshRenderer>();
  r.mesh = mesh;
  r.material = material;
  return o;
}

TEST(FrameView, EveryMeshAndMaterialOfTheScenesIsInTheTable) {
  for (const char* scene : {"0_MainMenu", "1_Levels", "2_GamePlay"}) {
    SCOPED_TRACE(scene);
    Batch b;
    app::Session s(testing_support::sceneOptions(scene));
    testing_support::run(s, {"frames 2"});
    b.batch.build(s.engine(), 640, 360, 1);
    EXPECT_TRUE(b.batch.view().hasCamera);
    EXPECT_TRUE(b.errors.empty()) << b.errors.front();
  }
  for (int n = 1; n <= 8; ++n) {
    Batch b;
    auto s = level(n);
    b.batch.build(s->engine(), 640, 360, 1);
    EXPECT_TRUE(b.errors.empty()) << "level " << n << ": " << b.errors.front();
    EXPECT_NE(b.batch.view().ground.terrain, nullptr);
    EXPECT_GT(solidTriangles(b.batch.view()), 500u) << "level " << n << ": vehicles in view";
  }
}

TEST(FrameView, ToolsSeeTheSceneThroughTheSameCamera) {
  Batch b;
  auto s = level(1);
  b.batch.build(s->engine(), 1280, 720, 1);
  auto view = engine::sceneCameraView(s->engine(), 1280, 720, engine::FrameViewBuilder::kFollowPitchUp);
  ASSERT_TRUE(view.has_value());
  EXPECT_LT((view->eye - b.batch.view().camera.eye).length(), 1e-3f);
  const Vec3 truck = s->engine().find("Player_Truck").transform().position();
  auto a = view->worldToScreen(truck), c = b.batch.view().camera.worldToScreen(truck);
  ASSERT_TRUE(a && c);
  EXPECT_NEAR(a->x, c->x, 0.5f);
  EXPECT_NEAR(a->y, c->y, 0.5f);
  EXPECT_GT(a->y, 360) << "the truck below the centre";
  app::Session levels(testing_support::sceneOptions("1_Levels"));
  EXPECT_TRUE(engine::sceneCameraView(levels.engine(), 640, 360).has_value());
}

TEST(FrameView, AnUnknownMeshIsDrawnAsABoxAndReportedOnce) {
  Batch b;
  app::Session s(testing_support::sceneOptions("0_MainMenu"));
  testing_support::run(s, {"frames 1"});
  b.batch.build(s.engine(), 640, 360, 1);
  withRenderer(s.engine(), "Mystery", {3, 0, 0}, "teapot", "chrome");
  for (int i = 0; i < 3; ++i) b.batch.build(s.engine(), 640, 360, 1);
  const auto& lib = *b.batch.view().library;
  const auto& drawn = b.batch.view().instances;
  const bool box = std::any_of(drawn.begin(), drawn.end(), [&](const engine::DrawInstance& d) {
    return d.mesh.mesh == lib.fallbackMesh() && d.material == lib.defaultMaterial() &&
           std::abs(d.world.m[12] - 3) < 1e-4f;
  });
  EXPECT_TRUE(box) << "the unknown mesh drawn as the box";
  ASSERT_EQ(b.errors.size(), 2u);
  EXPECT_NE(b.errors[0].find("'Mystery': no mesh named 'teapot'"), std::string::npos) << b.errors[0];
  EXPECT_NE(b.errors[1].find("no material named 'chrome'"), std::string::npos) << b.errors[1];
}

TEST(FrameView, BodiesAreDrawnBetweenTheirLastTwoSteps) {
  Batch b;
  auto s = level(1);
  testing_support::run(*s, {"drive 1 0 0", "wait 2"});
  engine::Engine& e = s->engine();
  engine::GameObject& truck = e.find("Player_Truck");
  const Vec3 before = truck.transform().position();
  b.batch.build(e, 640, 360, 1);
  e.frame(1.0f / 60);  // one fixed step
  const Vec3 after = truck.transform().position();
  ASSERT_GT((after - before).length(), 0.05f) << "the truck is not moving";
  struct Case {
    float alpha;
    Vec3 expected;
  } cases[] = {{0, before}, {0.5f, (before + after) * 0.5f}, {1, after}};
  for (const Case& c : cases) {
    b.batch.build(e, 640, 360, c.alpha);
    const engine::Mat4 m = b.batch.drawnMatrix(truck);
    const Vec3 drawn{m.m[12], m.m[13], m.m[14]};
    EXPECT_LT((drawn - c.expected).length(), 1e-3f) << "alpha " << c.alpha;
  }
  // A frame without a step (time stopped) draws the body where it stands.
  e.time().setTimeScale(0);
  e.frame(1.0f / 60);
  e.frame(1.0f / 60);
  b.batch.build(e, 640, 360, 0);
  const engine::Mat4 m = b.batch.drawnMatrix(truck);
  EXPECT_LT((Vec3{m.m[12], m.m[13], m.m[14]} - truck.transform().position()).length(), 1e-3f);
}

TEST(FrameView, WaterCoversItsColliderAndTheMarkerStandsOnTheGround) {
  Batch b;
  auto s = level(1);
  engine::Engine& e = s->engine();
  const engine::Terrain& ground = *e.findComponent<engine::Terrain>();
  engine::GameObject& truck = e.find("Player_Truck");
  const Vec3 ahead = truck.transform().position() + truck.transform().forward() * 30;
  engine::GameObject& pond = withRenderer(e, "TestPond", ahead, "water", "water");
  auto& box = pond.addComponent<engine::Collider>();
  box.isTrigger = true;
  box.size = {14, 6, 10};
  withRenderer(e, "TestMarker", ahead + Vec3{0, 50, 0}, "delivery_marker", "marker");
  testing_support::run(*s, {"frames 1"});
  b.batch.build(e, 640, 360, 1);
  const std::vector<engine::Vertex> v = blendedVertices(b.batch.view());
  ASSERT_FALSE(v.empty());
  float xmin = 1e9f, xmax = -1e9f, zmin = 1e9f, zmax = -1e9f, lowest = 1e9f;
  // Only what stands near the test objects: the scene has water and markers of its own.
  for (const auto& p : v)
    if (std::abs(p.px - ahead.x) < 20 && std::abs(p.pz - ahead.z) < 20) lowest = std::min(lowest, p.py);
  // One flat surface of water at the object's height, rounded and a little wider than
  // its box all round, so that its edge lies under the shore.
  for (const auto& p : v) {
    if (p.shading != static_cast<float>(engine::Shading::Water) || std::abs(p.px - ahead.x) > 20 ||
        std::abs(p.pz - ahead.z) > 20)
      continue;
    EXPECT_NEAR(p.py, ahead.y + 0.05f, 1e-3f);
    xmin = std::min(xmin, p.px), xmax = std::max(xmax, p.px), zmin = std::min(zmin, p.pz),
    zmax = std::max(zmax, p.pz);
  }
  EXPECT_GT(xmax - xmin, 14 * 1.41f) << "the box's corners under water";
  EXPECT_LT(xmax - xmin, 14 * 1.7f);
  EXPECT_GT(zmax - zmin, 10 * 1.41f);
  EXPECT_LT(zmax - zmin, 10 * 1.7f);
  EXPECT_NEAR(lowest, ground.heightAt(ahead.x, ahead.z), 0.3f) << "the marker's foot";
  EXPECT_TRUE(b.errors.empty());
}

TEST(FrameView, RoadsLieJustAboveTheTerrainWithEdgeLines) {
  auto s = level(1);
  const engine::Terrain& ground = *s->engine().findComponent<engine::Terrain>();
  std::string error;
  auto roads = engine::RoadNetwork::load(
      engine::RoadNetwork::fileFor(app::defaultSceneDir(), "2_GamePlay"), error);
  ASSERT_TRUE(roads) << error;
  engine::MeshData m;
  engine::buildRoadMesh(*roads, &ground.field(), ground.transform().position(), m);
  ASSERT_GT(m.triangleCount(), 100u);
  int light = 0, dark = 0, gravel = 0;
  for (const auto& v : m.vertices) {
    const float h = ground.heightAt(v.px, v.pz);
    EXPECT_GE(v.py, h + engine::kRoadLift - 1e-3f);
    EXPECT_LT(v.py, h + 1.5f) << "floating at " << v.px << ", " << v.pz;
    if (v.r > 200 && v.g > 200) ++light;
    else if (v.r < 80) ++dark;
    else if (v.r > v.b + 20) ++gravel;
  }
  EXPECT_GT(light, 0) << "edge lines";
  EXPECT_GT(dark, 0) << "asphalt";
  EXPECT_GT(gravel, 0) << "gravel";
}

}  // namespace

namespace {

// The truck's instances in a view: its body and its wheels.
struct TruckInView {
  const engine::DrawInstance* body = nullptr;
  std::vector<const engine::DrawInstance*> wheels;
};

TruckInView truckIn(const engine::FrameView& view, engine::Engine& e) {
  const auto& r = e.find("Player_Truck").get<engine::MeshRenderer>();
  const int mesh = view.library->find(r.mesh);
  TruckInView t;
  for (const engine::DrawInstance& d : view.instances) {
    if (d.mesh.mesh != mesh) continue;
    if (d.mesh.part == engine::MeshPart::Body) t.body = &d;
    else t.wheels.push_back(&d);
  }
  return t;
}

// Two runs of one script give the same views, frame by frame: what the backends
// draw is a function of the session alone, and needs no GL to be checked.
TEST(FrameView, TwoRunsOfAScriptGiveTheSameViews) {
  auto views = [](std::vector<engine::FrameView>& out) {
    auto s = level(1);
    testing_support::run(*s, {"drive 1 0.3 0", "wait 1"});
    for (int i = 0; i < 5; ++i) {
      testing_support::run(*s, {"frames 7"});
      out.push_back(s->engine().frameView(1280, 720, s->engine().physics().stepFraction()));
    }
    const TruckInView t = truckIn(out.back(), s->engine());
    ASSERT_NE(t.body, nullptr);
    EXPECT_EQ(t.wheels.size(), 4u) << "one instance per wheel";
    EXPECT_NE(out.back().ground.roads, nullptr);
  };
  std::vector<engine::FrameView> a, b;
  views(a);
  views(b);
  ASSERT_EQ(a.size(), b.size());
  for (size_t f = 0; f < a.size(); ++f) {
    SCOPED_TRACE("view " + std::to_string(f));
    ASSERT_EQ(a[f].instances.size(), b[f].instances.size());
    EXPECT_EQ(a[f].shadows.vertices.size(), b[f].shadows.vertices.size());
    EXPECT_LT((a[f].camera.eye - b[f].camera.eye).length(), 1e-4f);
    for (size_t i = 0; i < a[f].instances.size(); ++i) {
      const auto &x = a[f].instances[i], &y = b[f].instances[i];
      ASSERT_TRUE(x.mesh == y.mesh && x.material == y.material && x.pass == y.pass) << i;
      for (int k = 0; k < 16; ++k) ASSERT_NEAR(x.world.m[k], y.world.m[k], 1e-4f) << i;
    }
  }
}

// Driving forward, the top of every wheel moves forward: the wheels roll the way
// the truck goes, as the physics turns them.
TEST(FrameView, WheelsRollForwardWhenDrivingForward) {
  auto s = level(1);
  engine::Engine& e = s->engine();
  testing_support::run(*s, {"drive 1 0 0", "wait 2"});
  ASSERT_GT(e.find("Player_Truck").get<engine::VehicleController>().speed(), 5.0f);
  auto tops = [&] {
    std::vector<Vec3> out;
    for (const engine::DrawInstance* w : truckIn(e.frameView(640, 360, 1), e).wheels)
      out.push_back(engine::normalized({w->world.m[4], w->world.m[5], w->world.m[6]}));
    return out;
  };
  const std::vector<Vec3> before = tops();
  testing_support::run(*s, {"frames 2"});
  const std::vector<Vec3> after = tops();
  ASSERT_EQ(before.size(), 4u);
  ASSERT_EQ(after.size(), before.size());
  const Vec3 forward = e.find("Player_Truck").transform().forward();
  for (size_t i = 0; i < before.size(); ++i)
    EXPECT_GT(engine::dot(after[i] - before[i], forward), 0.01f) << "wheel " << i;
}

}  // namespace

namespace {

// The roads are an asset of the scene: read once, the same for every reader, gone
// with the scene.
TEST(FrameView, TheScenesRoadsAreReadOnceAndSharedUntilTheSceneChanges) {
  auto s = level(1);
  engine::Engine& e = s->engine();
  const engine::RoadNetwork* roads = e.roads();
  ASSERT_NE(roads, nullptr);
  EXPECT_FALSE(roads->roads.empty());
  testing_support::run(*s, {"frames 3"});
  EXPECT_EQ(e.roads(), roads);
  EXPECT_NE(e.frameView(320, 180, 1).ground.roads, nullptr);
  app::Session menu(testing_support::sceneOptions("0_MainMenu"));
  EXPECT_EQ(menu.engine().roads(), nullptr) << "the menu has no roads file";
  EXPECT_EQ(menu.engine().frameView(320, 180, 1).ground.roads, nullptr);
}

}  // namespace

namespace {

// Which layer of the road mesh an index lies in.
int layerOf(const engine::RoadMesh& m, uint32_t index) {
  for (const auto& c : m.chunks())
    for (int l = 0; l < engine::RoadMesh::kLayers; ++l)
      if (index >= c.layers[l].firstIndex && index < c.layers[l].firstIndex + c.layers[l].indexCount)
        return l;
  return -1;
}

// The roads are drawn by chunk, only those in view, and layer over layer (gravel,
// asphalt, lines) so that overlapping ribbons never fight for a pixel; the lines
// stop where they would be under a pixel.
TEST(FrameView, RoadsAreDrawnInViewChunksLayerOverLayer) {
  auto s = level(1);
  const engine::FrameView& view = s->engine().frameView(1280, 720, 1);
  ASSERT_NE(view.ground.roads, nullptr);
  const engine::RoadMesh& roads = *view.ground.roads;
  std::vector<engine::RoadMesh::Range> ranges;
  const size_t drawn = roads.select(view.camera, ranges);
  EXPECT_GT(drawn, 100u);
  EXPECT_LT(drawn, roads.triangleCount() / 2) << "most of the network is out of view";
  int last = 0;
  for (const auto& r : ranges) {
    const int first = layerOf(roads, r.firstIndex), end = layerOf(roads, r.firstIndex + r.indexCount - 1);
    ASSERT_EQ(first, end) << "a range within one layer";
    EXPECT_GE(first, last) << "layers in order";
    last = first;
    if (first != engine::RoadMesh::Lines) continue;
    for (uint32_t i = r.firstIndex; i < r.firstIndex + r.indexCount; ++i) {
      const engine::Vertex& v = roads.vertices()[roads.indices()[i]];
      ASSERT_LT((Vec3{v.px, v.py, v.pz} - view.camera.eye).length(),
                engine::RoadMesh::kLinesFarthest + engine::RoadMesh::kChunkSize * 1.5f);
    }
  }
  EXPECT_EQ(last, engine::RoadMesh::Lines) << "the lines near the truck are drawn";
  // Looking straight up: no road at all.
  engine::CameraView sky = engine::CameraView::make(view.camera.eye, engine::Quat::axisAngle({1, 0, 0}, -90),
                                                    60, 1280, 720);
  EXPECT_EQ(roads.select(sky, ranges), 0u);
}

}  // namespace

namespace {

// Far away the gravel and asphalt are drawn with runs of a chunk's segments joined:
// the same ribbons to the eye (each far quad spans near quads of its own chunk, corner
// on corner), a fraction of the triangles; every chunk draws one or the other.
TEST(RoadMesh, FarChunksDrawTheirRibbonsWithSegmentsJoined) {
  engine::RoadNetwork net;
  engine::Road paved, track;
  track.surface = "gravel";
  track.width = 4;
  for (int i = 0; i <= 400; ++i) {
    // A long bend, 2 m a segment, and a straight gravel track beside it.
    const float a = static_cast<float>(i) * 2 / 120;
    paved.points.push_back({120 * std::sin(a), 0, 120 * (1 - std::cos(a))});
    track.points.push_back({static_cast<float>(i) * 2, 0, -30});
  }
  net.roads = {paved, track};
  engine::RoadMesh m;
  m.build(net, nullptr, {});
  using L = engine::RoadMesh::Layer;
  auto corner = [&](uint32_t index) {
    const engine::Vertex& v = m.vertices()[m.indices()[index]];
    return Vec3{v.px, v.py, v.pz};
  };
  size_t near = 0, far = 0;
  for (const auto& c : m.chunks())
    for (const auto& [nearLayer, farLayer] :
         {std::pair{L::Gravel, L::FarGravel}, std::pair{L::Asphalt, L::FarAsphalt}}) {
      const auto& n = c.layers[nearLayer];
      const auto& f = c.layers[farLayer];
      EXPECT_EQ(n.indexCount == 0, f.indexCount == 0) << "both or neither";
      near += n.indexCount / 3, far += f.indexCount / 3;
      std::vector<Vec3> corners;
      for (uint32_t i = n.firstIndex; i < n.firstIndex + n.indexCount; ++i)
        corners.push_back(corner(i));
      for (uint32_t i = f.firstIndex; i < f.firstIndex + f.indexCount; ++i)
        EXPECT_NE(std::find(corners.begin(), corners.end(), corner(i)), corners.end())
            << "a far corner that is no near corner of its chunk";
    }
  EXPECT_GT(near, 1000u);
  EXPECT_GT(far, 0u);
  EXPECT_LE(far * 3, near) << "segments joined";
  int farChunks = 0;
  // From near the bend, from beside it and from far off: each chunk in view and in
  // reach draws its near ribbons or its far ones, never both, never neither.
  for (const Vec3 eye : {Vec3{0, 5, 0}, Vec3{300, 5, 150}, Vec3{-600, 50, 300}}) {
    SCOPED_TRACE(eye.x);
    const engine::CameraView view = engine::CameraView::make(
        eye, engine::Quat::fromEuler({89, 0, 0}), 170, 1280, 720, 0.3f, 4000);
    std::vector<engine::RoadMesh::Range> ranges;
    m.select(view, ranges);
    auto chosen = [&](const engine::RoadMesh::Range& r) {
      for (const auto& got : ranges)
        if (r.indexCount > 0 && r.firstIndex >= got.firstIndex &&
            r.firstIndex + r.indexCount <= got.firstIndex + got.indexCount)
          return true;
      return false;
    };
    for (const auto& c : m.chunks()) {
      const Vec3 nearest{std::clamp(eye.x, c.boundsMin.x, c.boundsMax.x),
                         std::clamp(eye.y, c.boundsMin.y, c.boundsMax.y),
                         std::clamp(eye.z, c.boundsMin.z, c.boundsMax.z)};
      const float d = (nearest - eye).length();
      if (!view.boxVisible(c.boundsMin, c.boundsMax) || d > engine::RoadMesh::kFarthest) continue;
      for (const auto& [nearLayer, farLayer] :
           {std::pair{L::Gravel, L::FarGravel}, std::pair{L::Asphalt, L::FarAsphalt}}) {
        if (c.layers[nearLayer].indexCount == 0) continue;
        EXPECT_NE(chosen(c.layers[nearLayer]), chosen(c.layers[farLayer]))
            << "a chunk " << d << " m off";
        EXPECT_EQ(chosen(c.layers[farLayer]), d > engine::RoadMesh::kFarFrom);
        farChunks += d > engine::RoadMesh::kFarFrom ? 1 : 0;
      }
    }
  }
  EXPECT_GT(farChunks, 3) << "far chunks seen";
}

}  // namespace
