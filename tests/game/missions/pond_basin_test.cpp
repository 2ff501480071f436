// Every pond of the gameplay map fills its basin: the shipped heightfield lies under
// the water inside, at or above it all round the drawn surface's edge, and the
// surface the frame view draws is one flat level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/frame_view_builder.h"
#include "engine/packages/effects.h"
#include "game/missions/WaterGameOver.h"
#include "support/shipped_map.h"

namespace {

using engine::Vec3;

class PondBasins : public testing_support::ShippedMap {};

TEST_F(PondBasins, EachPondFillsItsBasinUpToALevelShore) {
  engine::Log log;
  engine::FrameViewBuilder builder(log);
  int ponds = 0;
  for (engine::GameObject* o : session->engine().objects()) {
    if (!o->tryGet<WaterGameOver>()) continue;
    SCOPED_TRACE(o->name());
    ++ponds;
    const Vec3 c = o->transform().position();
    const engine::Collider& box = o->get<engine::Collider>();
    const float level = c.y + 0.05f;  // where the surface is drawn

    // The water's surface as drawn, seen from above it: every vertex at the one
    // level, its outline found.
    engine::Transform& eye = session->engine().find("MainVehicleCamera").transform();
    eye.setPosition(c + Vec3{0, 40, -30});
    eye.setEulerAngles({53, 0, 0});
    builder.build(session->engine(), 640, 360, 1);
    float reach = 0;
    int vertices = 0;
    for (const engine::DrawInstance& d : builder.view().instances) {
      const engine::ProceduralMesh& m = builder.view().library->mesh(d.mesh.mesh);
      if (m.name != "water") continue;
      for (const engine::Vertex& v : m.body.vertices) {
        const Vec3 p = d.world.transformPoint({v.px, v.py, v.pz});
        if (std::hypot(p.x - c.x, p.z - c.z) > 30) continue;
        ++vertices;
        EXPECT_NEAR(p.y, level, 1e-3f);
        reach = std::max(reach, std::hypot(p.x - c.x, p.z - c.z));
      }
    }
    ASSERT_GT(vertices, 0) << "its surface drawn";
    EXPECT_GT(reach, std::hypot(box.size.x, box.size.z) / 2) << "the box's corners under water";

    // Under the water inside: a metre or more in the middle, everywhere over the
    // box's sides.
    float deepest = 0;
    for (float dx = -2; dx <= 2; dx += 0.5f)
      for (float dz = -2; dz <= 2; dz += 0.5f) deepest = std::max(deepest, level - ground(c.x + dx, c.z + dz));
    EXPECT_GE(deepest, 1.0f);
    EXPECT_LE(deepest, 1.5f);
    for (int k = 0; k < 32; ++k) {
      const float a = 6.2831853f * static_cast<float>(k) / 32;
      EXPECT_LT(ground(c.x + std::cos(a) * box.size.x / 2 * 0.95f, c.z + std::sin(a) * box.size.z / 2 * 0.95f), level)
          << "inside the box at " << k;
      // The surface's edge meets ground at the level or just above: a level shore
      // all round, the rim a little beyond it too.
      for (float r : {reach, reach + 0.4f}) {
        const float shore = ground(c.x + std::cos(a) * r, c.z + std::sin(a) * r) - level;
        EXPECT_GE(shore, -0.02f) << "the edge hangs over the ground at " << k << ", " << r << " m";
        EXPECT_LT(shore, 0.5f) << "a bank, not a shore, at " << k;
      }
    }
  }
  EXPECT_EQ(ponds, 5);
}

}  // namespace
