// The sun's map: where it lies as the camera moves, and which still casters it keeps.
#include "engine/render/gl/gl_shadow_map.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/camera_view.h"

namespace {

using engine::Vec3;

const Vec3 kSun = engine::normalized({-0.4f, 0.78f, -0.42f});

engine::CameraView cameraAt(Vec3 eye) {
  return engine::CameraView::make(eye, engine::Quat{}, 60, 1280, 720);
}

TEST(ShadowBox, MovesInStepsWhileItsFadeFollowsTheCameraInsideTheMap) {
  const engine::ShadowBox first = fitShadowBox(cameraAt({0, 5, 0}), kSun, 1024, 49, 30, 4);
  int moves = 0;
  engine::ShadowBox last = first;
  // Driving 40 m along a road, 10 cm a frame.
  for (int k = 1; k <= 400; ++k) {
    const Vec3 eye{0.03f * static_cast<float>(k), 5, 0.1f * static_cast<float>(k)};
    const engine::ShadowBox b = fitShadowBox(cameraAt(eye), kSun, 1024, 49, 30, 4);
    if (!b.sameAs(last)) ++moves;
    last = b;
    // The fading square, half 1 / fadeScale wide in map units, never leaves the map.
    const float half = 1 / b.fadeScale;
    ASSERT_LE(std::abs(b.fadeCenter.x - 0.5f) + half, 0.5f + 1e-4f) << k;
    ASSERT_LE(std::abs(b.fadeCenter.y - 0.5f) + half, 0.5f + 1e-4f) << k;
    // The point ahead the box is fitted around lies where the fade is centred.
    const Vec3 ahead = eye + Vec3{0, -8, 30};
    const float u = (dot(ahead, b.axisX) - b.centerX) / (2 * b.halfSize) + 0.5f;
    ASSERT_NEAR(u, b.fadeCenter.x, 1e-3f) << k;
  }
  // A step is 4 m of the sun's view: a few dozen moves, not one a frame.
  EXPECT_GT(moves, 3);
  EXPECT_LT(moves, 40);
  // Without a step it moves by the texel, and fades at the map's own edge.
  const engine::ShadowBox fine = fitShadowBox(cameraAt({0, 5, 0}), kSun, 1024, 45);
  EXPECT_FLOAT_EQ(fine.fadeScale, 2);
  EXPECT_FALSE(fine.sameAs(fitShadowBox(cameraAt({0, 5, 0.2f}), kSun, 1024, 45)));
}

TEST(TexelRect, HoldsWhatASphereWritesIntoTheMapAndNothingOutsideIt) {
  const engine::ShadowBox box = fitShadowBox(cameraAt({0, 5, 0}), kSun, 1024, 49, 30, 4);
  // The box's own centre, seen from the sun, with a 1 m sphere on it: 10.4 texels
  // each side, and one for the rounding.
  const Vec3 centre = box.axisX * box.centerX + box.axisY * box.centerY + box.sun * box.centerZ;
  engine::TexelRect r;
  EXPECT_TRUE(r.empty());
  r.add(box, 1024, centre, 1);
  const int reach = static_cast<int>(std::ceil(1 / box.texel + 1));
  EXPECT_NEAR(r.x0, 512 - reach, 1);
  EXPECT_NEAR(r.x1, 512 + reach, 1);
  EXPECT_NEAR(r.y0, 512 - reach, 1);
  EXPECT_NEAR(r.y1, 512 + reach, 1);
  // Two spheres: the rectangle around both; one beyond the map adds nothing.
  r.add(box, 1024, centre + box.axisX * 10, 1);
  EXPECT_NEAR(r.x1, 512 + reach + 10 / box.texel, 1);
  const engine::TexelRect before = r;
  r.add(box, 1024, centre + box.axisY * 200, 1);
  EXPECT_EQ(r.y1, before.y1);
  // Half over the edge: clipped to the map.
  engine::TexelRect edge;
  edge.add(box, 1024, centre + box.axisX * box.halfSize, 2);
  EXPECT_EQ(edge.x1, 1024);
  EXPECT_LT(edge.x0, 1024);
}

TEST(KeptCasters, DrawsEachStillCopyOnceUntilTheBoxOrTheSceneChanges) {
  const engine::ShadowBox here = fitShadowBox(cameraAt({0, 5, 0}), kSun, 1024, 49, 30, 4);
  const engine::ShadowBox there = fitShadowBox(cameraAt({0, 5, 50}), kSun, 1024, 49, 30, 4);
  engine::Mat4 a = engine::Mat4::trs({1, 0, 2}, {}, {1, 1, 1});
  engine::Mat4 b = engine::Mat4::trs({5, 0, 2}, {}, {1, 1, 1});
  engine::KeptCasters kept;
  EXPECT_TRUE(kept.startFrame(here, 1));
  EXPECT_TRUE(kept.add(3, 0, a));
  EXPECT_FALSE(kept.add(3, 0, a)) << "twice in one view";
  EXPECT_TRUE(kept.add(4, 0, a)) << "another mesh in the same place";
  EXPECT_FALSE(kept.startFrame(here, 1));
  EXPECT_FALSE(kept.add(3, 0, a));
  EXPECT_TRUE(kept.add(3, 0, b)) << "come into view";
  EXPECT_FALSE(kept.startFrame(here, 1));
  EXPECT_FALSE(kept.add(3, 0, b));
  EXPECT_EQ(kept.size(), 3u);
  // The box moved: the layer starts again.
  EXPECT_TRUE(kept.startFrame(there, 1));
  EXPECT_EQ(kept.size(), 0u);
  EXPECT_TRUE(kept.add(3, 0, a));
  // Another scene with the box where it was.
  EXPECT_TRUE(kept.startFrame(there, 2));
  EXPECT_TRUE(kept.add(3, 0, a));
}

}  // namespace
