#include "engine/platform/sdl/sdl_font.h"

#include <gtest/gtest.h>

#include "engine/log/log.h"

namespace {

TEST(SdlFont, RasterisesWhiteTextOnTransparentAtTheAskedHeight) {
  engine::Log log;
  auto font = engine::createSdlFont(log);
  if (!font) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  for (int height : {12, 32, 70}) {
    engine::Image img;
    ASSERT_TRUE(font->rasterize("Relay Haul 04:39", height, img));
    EXPECT_NEAR(img.height, height, height * 0.1 + 1);
    EXPECT_GT(img.width, height * 4);
    ASSERT_EQ(img.rgba.size(), static_cast<size_t>(img.width) * img.height * 4);
    size_t opaque = 0, clear = 0;
    for (size_t i = 0; i < img.rgba.size(); i += 4) {
      if (img.rgba[i + 3] > 200) {
        ++opaque;
        EXPECT_EQ(img.rgba[i], 255);  // white: the quad's colour tints it
      }
      clear += img.rgba[i + 3] == 0;
    }
    EXPECT_GT(opaque, 20u);
    EXPECT_GT(clear, opaque);  // glyphs on a transparent ground
  }
  // A wider text comes out wider, reusing the image (rows copied whole at their pitch).
  engine::Image img;
  ASSERT_TRUE(font->rasterize("a", 24, img));
  int narrow = img.width;
  ASSERT_TRUE(font->rasterize("a much longer line", 24, img));
  EXPECT_GT(img.width, narrow * 5);
  EXPECT_FALSE(font->rasterize("", 24, img));
}

// Only a few sizes stay open: sweeping through many (a window dragged larger) closes
// the ones used longest ago, never the one in use, and any size opens again.
TEST(SdlFont, ManySizesInTurnStayRightAtEachHeight) {
  engine::Log log;
  auto font = engine::createSdlFont(log);
  if (!font) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  engine::Image img;
  for (int round = 0; round < 2; ++round)
    for (int height = 10; height <= 70; height += 3) {
      ASSERT_TRUE(font->rasterize("00:42", height, img)) << height;
      EXPECT_NEAR(img.height, height, height * 0.1 + 1) << height;
    }
  ASSERT_TRUE(font->rasterize("00:42", 10, img));
  EXPECT_NEAR(img.height, 10, 2);
}

TEST(SdlFont, MissingFontFileGivesNoFontAndOneErrorLine) {
  engine::Log log;
  std::vector<std::string> lines;
  log.addSink([&](engine::LogLevel, std::string_view t) { lines.emplace_back(t); });
  EXPECT_EQ(engine::createSdlFont(log, "/nonexistent/font.ttf"), nullptr);
  EXPECT_EQ(lines.size(), 1u);
}

}  // namespace
