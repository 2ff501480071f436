// The 2D layer's image set: ids given back are handed out again, with a new version
// so that a backend uploads the new image over what it kept for the old one.
#include <gtest/gtest.h>

#include "engine/render/draw_list_2d.h"

TEST(TextureSet, ReleasedIdsComeBackWithANewVersion) {
  engine::TextureSet set;
  const engine::TextureId a = set.add(engine::Image(4, 4)), b = set.add(engine::Image(2, 2));
  const uint32_t before = set.version(a);
  set.release(a);
  set.release(a);  // twice: still one free id
  EXPECT_TRUE(set.image(a)->empty());  // its pixels freed at once
  EXPECT_EQ(set.add(engine::Image(8, 1)), a);
  EXPECT_GT(set.version(a), before);
  EXPECT_EQ(set.image(a)->width, 8);
  EXPECT_NE(set.add(engine::Image(1, 1)), a);  // nothing left to reuse
  EXPECT_EQ(set.size(), 3u);
  EXPECT_EQ(set.image(b)->width, 2);
  set.release(0);
  set.release(99);  // not ids of the set: ignored
  EXPECT_EQ(set.add(engine::Image(1, 1)), 4u);
}
