// The particles' sprite: a disc facing the camera, opaque as its colour at the centre
// and clear at the rim, whatever way the camera turns.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/mesh.h"

namespace {

using engine::Vec3;

TEST(MeshSprite, AFanInTheCamerasPlaneFadingToItsRim) {
  struct Case {
    Vec3 right, up;
  };
  // Straight ahead, looking down, and turned a quarter round.
  const Case cases[] = {{{1, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {0, 0, -1}}, {{0, 0, 1}, {0, 1, 0}}};
  for (const Case& c : cases) {
    engine::MeshData m;
    m.addBox({}, {1, 1, 1}, {1, 1, 1, 1});  // a sprite goes after what is there already
    const uint32_t first = static_cast<uint32_t>(m.vertices.size());
    const size_t firstIndex = m.indices.size();
    const Vec3 at{3, 2, -5};
    m.addSprite(at, c.right, c.up, 0.5f, 8, {1, 0.5f, 0.25f, 0.6f});
    ASSERT_EQ(m.vertices.size(), first + 9u);
    ASSERT_EQ(m.paint.size(), m.vertices.size());
    ASSERT_EQ(m.indices.size(), firstIndex + 8 * 3u);
    const engine::Vertex& centre = m.vertices[first];
    EXPECT_EQ((Vec3{centre.px, centre.py, centre.pz}), at);
    EXPECT_EQ(centre.a, engine::toByte(0.6f));
    EXPECT_EQ(centre.g, engine::toByte(0.5f));
    const Vec3 facing = cross(c.right, c.up);
    for (uint32_t i = first; i < m.vertices.size(); ++i) {
      const engine::Vertex& v = m.vertices[i];
      const Vec3 off = Vec3{v.px, v.py, v.pz} - at;
      EXPECT_NEAR(dot(off, facing), 0, 1e-5f) << "out of the camera's plane";
      if (i > first) {
        EXPECT_NEAR(off.length(), 0.5f, 1e-5f);
        EXPECT_EQ(v.a, 0) << "the rim fades out";
      }
      EXPECT_EQ(v.shading, static_cast<float>(engine::Shading::Unlit));
      EXPECT_EQ((Vec3{v.nx, v.ny, v.nz}), Vec3{}) << "nothing lights it";
      EXPECT_EQ(m.paint[i], 0);
    }
    // Every triangle starts at the centre and all are wound the same way round.
    for (size_t t = firstIndex; t < m.indices.size(); t += 3) {
      EXPECT_EQ(m.indices[t], first);
      const auto p = [&](uint32_t k) {
        const engine::Vertex& v = m.vertices[m.indices[t + k]];
        return Vec3{v.px, v.py, v.pz};
      };
      EXPECT_GT(dot(cross(p(1) - p(0), p(2) - p(0)), facing), 0);
    }
  }
}

}  // namespace
