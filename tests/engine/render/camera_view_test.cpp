// Camera maths without GL: where world points land on the screen, and culling.
#include <gtest/gtest.h>

#include "engine/render/camera_view.h"

using engine::CameraView;
using engine::Quat;
using engine::Vec3;

namespace {

TEST(CameraView, ProjectsPointsWhereAPlayerWouldSeeThem) {
  // At the origin looking along +z (the scenes' forward), 1280 x 720, 60 degrees.
  const CameraView v = CameraView::make({0, 0, 0}, {}, 60, 1280, 720);
  struct Case {
    Vec3 world;
    float x, y;  // expected pixel
  } cases[] = {
      {{0, 0, 10}, 640, 360},
      // Half the view's height up at 10 m is tan(30) * 10 = 5.77 m: the top edge.
      {{0, 5.7735f, 10}, 640, 0},
      {{0, -5.7735f, 10}, 640, 720},
      // +x is to the right on the screen.
      {{5.7735f * 1280 / 720, 0, 10}, 1280, 360},
  };
  for (const Case& c : cases) {
    auto p = v.worldToScreen(c.world);
    ASSERT_TRUE(p.has_value());
    EXPECT_NEAR(p->x, c.x, 0.5f) << c.world.x << " " << c.world.y << " " << c.world.z;
    EXPECT_NEAR(p->y, c.y, 0.5f);
    EXPECT_NEAR(p->depth, 10, 1e-3f);
  }
  EXPECT_FALSE(v.worldToScreen({0, 0, -5}).has_value()) << "behind the camera";
}

TEST(CameraView, FollowsTheCameraTurnAndPitch) {
  // Turned 90 degrees to the right (yaw), the view looks along +x.
  const CameraView yawed = CameraView::make({0, 0, 0}, Quat::fromEuler({0, 90, 0}), 60, 800, 600);
  auto ahead = yawed.worldToScreen({20, 0, 0});
  ASSERT_TRUE(ahead.has_value());
  EXPECT_NEAR(ahead->x, 400, 0.5f);
  EXPECT_NEAR(ahead->y, 300, 0.5f);
  // Pitched down (positive x angle), a point ahead on the level shows above the centre.
  const CameraView pitched = CameraView::make({0, 0, 0}, Quat::fromEuler({20, 0, 0}), 60, 800, 600);
  auto level = pitched.worldToScreen({0, 0, 30});
  ASSERT_TRUE(level.has_value());
  EXPECT_LT(level->y, 300);
}

TEST(CameraView, CullsBoxesOutsideTheFrustum) {
  const CameraView v = CameraView::make({0, 0, 0}, {}, 60, 1280, 720, 0.3f, 500);
  EXPECT_TRUE(v.boxVisible({-1, -1, 9}, {1, 1, 11}));
  EXPECT_TRUE(v.boxVisible({-100, -1, -10}, {100, 1, 20})) << "straddling the camera";
  EXPECT_FALSE(v.boxVisible({-1, -1, -11}, {1, 1, -9})) << "behind";
  EXPECT_FALSE(v.boxVisible({50, -1, 9}, {52, 1, 11})) << "far to the right";
  EXPECT_FALSE(v.boxVisible({-1, -1, 600}, {1, 1, 610})) << "beyond the far plane";
}

}  // namespace
