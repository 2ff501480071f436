// The far trees as the player sees them past the near ones: the same outline in a
// fraction of the triangles, so that the treeline neither thins nor jumps where a
// tree changes from one to the other.
#include "engine/render/scenery_meshes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

const engine::ProceduralMesh& meshNamed(const std::vector<engine::ProceduralMesh>& all,
                                        const std::string& name) {
  static const engine::ProceduralMesh kNone;
  for (const engine::ProceduralMesh& m : all)
    if (m.name == name) return m;
  ADD_FAILURE() << "no mesh " << name;
  return kNone;
}

// How wide the painted part (the crown) looks seen across `axis`, and how far up it reaches.
struct Outline {
  float width = 0, top = 0, crownBottom = 0, trunkBottom = 0;
};

Outline outline(const engine::MeshData& m, float angle) {
  const float ax = std::cos(angle), az = std::sin(angle);
  float lo = 1e9f, hi = -1e9f;
  Outline o;
  o.crownBottom = o.trunkBottom = 1e9f;
  for (size_t i = 0; i < m.vertices.size(); ++i) {
    const engine::Vertex& v = m.vertices[i];
    if (!m.paint[i]) {
      o.trunkBottom = std::min(o.trunkBottom, v.py);
      continue;
    }
    const float along = v.px * ax + v.pz * az;
    lo = std::min(lo, along), hi = std::max(hi, along);
    o.top = std::max(o.top, v.py);
    o.crownBottom = std::min(o.crownBottom, v.py);
  }
  o.width = hi - lo;
  return o;
}

TEST(SceneryMeshes, AFarTreeHasItsNearTreesOutlineFromEverySideInAFractionOfItsTriangles) {
  const std::vector<engine::ProceduralMesh> all = engine::sceneryMeshes();
  for (const char* tree : {"scenery_conifer", "scenery_broadleaf", "scenery_birch"}) {
    SCOPED_TRACE(tree);
    const engine::MeshData& near = meshNamed(all, tree).body;
    const engine::MeshData& far = meshNamed(all, std::string(tree) + "_far").body;
    ASSERT_FALSE(near.indices.empty());
    ASSERT_FALSE(far.indices.empty());
    EXPECT_LE(far.indices.size() * 4, near.indices.size()) << "a quarter of the triangles at most";
    for (int degrees = 0; degrees < 360; degrees += 10) {
      const float angle = static_cast<float>(degrees) * 3.14159265f / 180.0f;
      const Outline n = outline(near, angle), f = outline(far, angle);
      EXPECT_GT(f.width, 0.8f * n.width) << degrees << " degrees: the crown as wide";
      EXPECT_LT(f.width, 1.25f * n.width) << degrees << " degrees";
      EXPECT_NEAR(f.top, n.top, 0.1f * n.top) << "as tall";
      EXPECT_NEAR(f.crownBottom, n.crownBottom, 0.15f * n.top)
          << "the crown as high off the ground";
      EXPECT_LE(f.trunkBottom, 0.0f) << "a trunk down into the ground";
    }
  }
}

}  // namespace
