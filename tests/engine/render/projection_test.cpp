// The perspective projection against what it must do: a point on the near plane
// lands at depth -1, one on the far plane at +1, and the edge of the field of view
// at the edge of the picture, for a table of lenses.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/render_math.h"

namespace {

TEST(Projection, NearAndFarPlanesAndTheFieldOfViewsEdgeLandOnTheClipBounds) {
  struct Lens {
    float fov, aspect, near, far;
  };
  for (const Lens& l : {Lens{60, 16.0f / 9, 0.3f, 1000}, Lens{45, 4.0f / 3, 1, 50}, Lens{90, 1, 0.1f, 10}}) {
    SCOPED_TRACE("fov " + std::to_string(l.fov) + ", near " + std::to_string(l.near) + ", far " +
                 std::to_string(l.far));
    const engine::Mat4 p = engine::Mat4::perspective(l.fov, l.aspect, l.near, l.far);
    auto ndc = [&](engine::Vec3 v) {
      float c[4];
      p.transform4(v, c);
      return engine::Vec3{c[0] / c[3], c[1] / c[3], c[2] / c[3]};
    };
    EXPECT_NEAR(ndc({0, 0, -l.near}).z, -1, 1e-3f);
    EXPECT_NEAR(ndc({0, 0, -l.far}).z, 1, 1e-3f);
    const float mid = std::sqrt(l.near * l.far);  // between them, strictly inside
    EXPECT_GT(ndc({0, 0, -mid}).z, -1);
    EXPECT_LT(ndc({0, 0, -mid}).z, 1);
    // The top edge of the view at distance d: d * tan(fov / 2) up.
    const float d = 2 * l.near + 1;
    const float up = d * std::tan(l.fov * 3.14159265f / 360);
    EXPECT_NEAR(ndc({0, up, -d}).y, 1, 1e-3f);
    EXPECT_NEAR(ndc({up * l.aspect, 0, -d}).x, 1, 1e-3f);
  }
}

}  // namespace
