// Camera maths without GL: where world points land on the screen, and culling.
#include "engine/render/camera_view.h"

#include <gtest/gtest.h>

#include <cmath>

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

// The part of the screen above a dip holds every direction in view that looks
// higher, whatever the camera's turn, pitch and roll; it leaves out the ground
// below when it can, and the whole screen stays where it cannot.
TEST(CameraView, TheScreenAboveADipHoldsEveryDirectionHigher) {
  struct Case {
    const char* what;
    Vec3 euler;  // degrees: pitch (down positive), yaw, roll
    float dip;
    float mostArea;  // of the screen's 4, at most (4: no cut needed)
    bool higherInView;
  } cases[] = {
      {"level", {0, 30, 0}, 0.06f, 2.4f, true},
      {"pitched down as the chase camera", {18, -95, 0}, 0.06f, 1.6f, true},
      {"rolled", {10, 200, 12}, 0.1f, 2.4f, true},
      {"ground above the eye", {5, 0, 0}, -0.05f, 2.2f, true},
      {"pitched up: all sky", {-40, 0, 0}, 0.06f, 4, true},
      {"looking straight down", {89, 0, 0}, 0.06f, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Vec3 eye{5, 20, -3};
    const CameraView v = CameraView::make(eye, Quat::fromEuler(c.euler), 60, 1280, 720);
    const CameraView::ScreenPolygon part = v.above(c.dip);
    ASSERT_GE(part.count, 3);
    ASSERT_LE(part.count, 5);
    float area = 0;
    for (int k = 0; k < part.count; ++k) {
      const engine::Vec2 a = part.corners[k], b = part.corners[(k + 1) % part.count];
      area += (a.x * b.y - b.x * a.y) / 2;
    }
    EXPECT_GT(area, 0) << "counter-clockwise";
    EXPECT_LE(area, c.mostArea);
    if (c.mostArea == 4) {
      EXPECT_NEAR(area, 4, 1e-3f);
    }
    // Directions all round, from the dip up: each one on the screen lies inside.
    int seen = 0;
    for (int a = 0; a < 360; a += 3)
      for (float up = -c.dip; up < 12; up = up < 0.5f ? up + 0.02f : up * 1.3f) {
        const float yaw = static_cast<float>(a) * 3.14159265f / 180;
        const Vec3 d{std::sin(yaw), up, std::cos(yaw)};
        const auto p = v.worldToScreen(eye + d * 50);
        if (!p || p->x < 0 || p->x > 1280 || p->y < 0 || p->y > 720) continue;
        ++seen;
        const engine::Vec2 ndc{p->x / 640 - 1, 1 - p->y / 360};
        bool inside = true;
        for (int k = 0; k < part.count; ++k) {
          const engine::Vec2 e0 = part.corners[k], e1 = part.corners[(k + 1) % part.count];
          if ((e1.x - e0.x) * (ndc.y - e0.y) - (e1.y - e0.y) * (ndc.x - e0.x) < -1e-4f)
            inside = false;
        }
        EXPECT_TRUE(inside) << "yaw " << a << ", rising " << up << " at " << p->x << "," << p->y;
      }
    EXPECT_TRUE(!c.higherInView || seen > 20) << seen << " directions seen";
  }
}

}  // namespace
