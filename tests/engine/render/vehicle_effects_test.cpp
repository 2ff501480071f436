// What the vehicles make besides their bodies, read from the frame view without GL:
// rear lamps lit by the inputs, dust only on bare ground and gravel, a splash where a
// vehicle drives into water, sparks at a hard contact, and the same particles on
// every run of the same script.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/session/session.h"
#include "engine/core/engine.h"
#include "engine/core/frame_view_builder.h"
#include "engine/core/vehicle_effects.h"
#include "engine/physics/bodies.h"
#include "engine/physics/vehicle_controller.h"
#include "engine/render/mesh_library.h"
#include "engine/roads/road_network.h"
#include "support/session_fixture.h"

namespace {

using engine::Vec3;

struct Viewed {
  engine::Log log;
  engine::FrameViewBuilder builder{log};
  std::unique_ptr<app::Session> session;

  explicit Viewed(int level) {
    session = std::make_unique<app::Session>(testing_support::sceneOptions("2_GamePlay"));
    testing_support::run(*session, {"prefs set levelConditions int " + std::to_string(level),
                                    "prefs set Level int 8"});
    frames(1);
  }
  engine::Engine& engine() { return session->engine(); }
  // Each frame drawn, as a window run would: the effects see every frame.
  const engine::FrameView& frames(int n) {
    for (int i = 0; i < n; ++i) {
      testing_support::run(*session, {"frames 1"});
      builder.build(engine(), 640, 360, 1);
    }
    return builder.view();
  }
  const engine::FrameView& play(std::initializer_list<std::string_view> lines) {
    for (std::string_view line : lines) {
      if (line.starts_with("wait ")) {
        frames(static_cast<int>(std::lround(std::stod(std::string(line.substr(5))) * 60)));
      } else if (line.starts_with("frames ")) {
        frames(std::stoi(std::string(line.substr(7))));
      } else {
        testing_support::run(*session, {line});
      }
    }
    return builder.view();
  }
  Vec3 at(const char* name) { return engine().find(name).transform().position(); }
};

int lampsLit(const engine::FrameView& view, const char* mesh) {
  const int index = view.library->find(mesh);
  int n = 0;
  for (const engine::DrawInstance& d : view.instances)
    if (d.mesh.mesh == index && d.paint.r + d.paint.g + d.paint.b > 1) ++n;
  return n;
}

// Particle vertices within `reach` m (on the ground's plane) of a point.
int particlesNear(const engine::FrameView& view, Vec3 p, float reach) {
  int n = 0;
  for (const engine::Vertex& v : view.particles.vertices)
    if (std::hypot(v.px - p.x, v.pz - p.z) < reach) ++n;
  return n;
}

// Dust is a pale brown, unlike the grey exhaust and the lamps' glow.
int dustVertices(const engine::FrameView& view) {
  int n = 0;
  for (const engine::Vertex& v : view.particles.vertices)
    if (v.r > 140 && v.r < 200 && v.g > 120 && v.g < 170 && v.b > 90 && v.b < 140 && v.r - v.b > 35) ++n;
  return n;
}

// Sparks: bright orange-yellow.
int sparkVertices(const engine::FrameView& view) {
  int n = 0;
  for (const engine::Vertex& v : view.particles.vertices)
    if (v.r == 255 && v.g > 140 && v.g < 235 && v.b < 90 && v.a > 0) ++n;
  return n;
}

TEST(VehicleEffects, RearLampsLightWithTheInputs) {
  struct Case {
    const char* what;
    std::initializer_list<std::string_view> script;
    bool brake, reverse;
  };
  const Case cases[] = {
      {"standing", {"wait 0.5"}, false, false},
      {"driving on", {"drive 1 0 0", "wait 2"}, false, false},
      {"braking", {"drive 1 0 0", "wait 2", "drive 0 0 1", "frames 3"}, true, false},
      {"pressing back while rolling on", {"drive 1 0 0", "wait 2", "drive -1 0 0", "frames 3"}, true, false},
      {"reversing from standstill", {"drive -1 0 0", "wait 1.5"}, false, true},
      {"let go after braking", {"drive 1 0 0", "wait 2", "drive 0 0 1", "wait 1", "drive 0 0 0", "frames 3"}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Viewed v(1);
    const engine::FrameView& view = v.play(c.script);
    EXPECT_EQ(lampsLit(view, "truck.brake_lights"), c.brake ? 1 : 0);
    EXPECT_EQ(lampsLit(view, "trailer.brake_lights"), c.brake ? 1 : 0) << "the trailer's lamps with the tow's";
    EXPECT_EQ(lampsLit(view, "truck.reverse_lights"), c.reverse ? 1 : 0);
    EXPECT_EQ(lampsLit(view, "trailer.reverse_lights"), c.reverse ? 1 : 0);
  }
}

TEST(VehicleEffects, DustOnlyFromBareGroundAndGravel) {
  Viewed v(1);
  const engine::Terrain* ground = v.engine().findComponent<engine::Terrain>();
  ASSERT_NE(ground, nullptr);
  const engine::RoadNetwork* roads = v.engine().roads();
  ASSERT_NE(roads, nullptr);
  engine::VehicleEffects effects(engine::MeshLibrary::shared());
  effects.reset(roads, ground);
  const Vec3 corner = ground->transform().position();
  // Asphalt is laid over gravel where they meet (as drawn): a gravel track is dusty
  // away from every asphalt road.
  auto toAsphalt = [&](Vec3 p) {
    float best = 1e9f;
    for (const engine::Road& r : roads->roads)
      if (r.surface == "asphalt")
        for (const Vec3& q : r.points) best = std::min(best, std::hypot(p.x - q.x, p.z - q.z));
    return best;
  };
  int asphalt = 0, gravel = 0;
  for (const engine::Road& r : roads->roads) {
    SCOPED_TRACE(r.name);
    if (r.surface == "asphalt") {
      ++asphalt;
      for (const Vec3& p : r.points) ASSERT_FALSE(effects.dusty(p.x, p.z)) << p.x << ", " << p.z;
      continue;
    }
    for (const Vec3& p : r.points)
      if (toAsphalt(p) > r.width) {
        ++gravel;
        ASSERT_TRUE(effects.dusty(p.x, p.z)) << p.x << ", " << p.z;
      }
  }
  EXPECT_GT(asphalt, 5);
  EXPECT_GT(gravel, 100) << "points of gravel tracks";
  EXPECT_TRUE(effects.dusty(corner.x + 60, corner.z + 60)) << "bare ground";
  EXPECT_FALSE(effects.dusty(corner.x - 50, corner.z)) << "off the terrain";
  effects.reset(roads, nullptr);
  EXPECT_FALSE(effects.dusty(corner.x + 60, corner.z + 60)) << "no terrain, no dust";

  // In play: none standing, none on the asphalt of level 1's road (once the trailer
  // has left the bare ground of the yard behind and its dust has settled), a trail
  // off the road.
  EXPECT_EQ(dustVertices(v.play({"wait 1"})), 0) << "standing";
  EXPECT_EQ(dustVertices(v.play({"drive 1 0 0", "wait 3", "wait 2.2"})), 0) << "on asphalt";
  EXPECT_GT(v.engine().find("Player_Truck").get<engine::VehicleController>().speed(), 20);
  EXPECT_GT(dustVertices(v.play({"drive 1 1 0", "wait 3"})), 0) << "turned off the road onto the grass";
}

TEST(VehicleEffects, ContactsShowWhereTheyHappen) {
  struct Case {
    const char* what;
    std::initializer_list<std::string_view> before;
    const char* contact;
    const char* near;  // where the particles show
    bool splash, sparks;
  };
  const Case cases[] = {
      {"driven into the pond", {"wait 0.5"}, "enter Player_Truck Water1", "Water1", true, false},
      {"hitting the obstacle at speed", {"drive 1 0 0", "wait 3"}, "collide Player_Truck Obstacle1", "Player_Truck", false, true},
      {"touching the obstacle at rest", {"wait 0.5"}, "collide Player_Truck Obstacle1", "Player_Truck", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Viewed v(1);
    const Vec3 before = v.at(c.near);
    const int quiet = particlesNear(v.play(c.before), v.at(c.near), 12);
    if (std::string_view(c.near) == "Water1") {
      EXPECT_EQ(quiet, 0) << "nothing on the pond before";
    }
    const int sparksBefore = sparkVertices(v.builder.view());
    const engine::FrameView& view = v.play({c.contact, "frames 12"});
    const int after = particlesNear(view, std::string_view(c.near) == "Water1" ? before : v.at(c.near), 12);
    if (c.splash) {
      EXPECT_GT(after, 100) << "droplets and a ring";
    }
    EXPECT_EQ(sparkVertices(view) > sparksBefore, c.sparks);
  }
}

TEST(VehicleEffects, TheSameScriptDrawsTheSameParticles) {
  std::vector<engine::Vertex> first;
  for (int run = 0; run < 2; ++run) {
    Viewed v(1);
    const engine::FrameView& view =
        v.play({"drive 1 1 0", "wait 3", "collide Player_Truck Obstacle1", "frames 5"});
    ASSERT_GT(view.particles.vertices.size(), 100u);
    if (run == 0) {
      first = view.particles.vertices;
      continue;
    }
    ASSERT_EQ(view.particles.vertices.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) {
      ASSERT_EQ(view.particles.vertices[i].px, first[i].px) << i;
      ASSERT_EQ(view.particles.vertices[i].py, first[i].py) << i;
      ASSERT_EQ(view.particles.vertices[i].a, first[i].a) << i;
    }
  }
}

}  // namespace
