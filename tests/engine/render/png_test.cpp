/*
 * Writes a small image to a PNG file and reads it back to compare size and bytes, then checks that
 * failing writes and reads return false.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/render/image.h"

namespace {

TEST(Png, RoundTripKeepsEveryPixel) {
  engine::Image img(7, 5);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      uint8_t* p = img.at(x, y);
      // Each channel has its own formula, so swapped channels, rows or columns show up; the
      // largest products, 6 * 30 = 180 and 4 * 40 = 160, still fit a byte.
      p[0] = uint8_t(x * 30), p[1] = uint8_t(y * 40), p[2] = uint8_t(x ^ y), p[3] = uint8_t(255 - x);
    }
  // The process id keeps test runs going at the same time off each other's file.
  auto file = std::filesystem::temp_directory_path() /
              ("relayhaul_png_test_" + std::to_string(::getpid()) + ".png");
  std::string error;
  ASSERT_TRUE(engine::writePng(img, file, &error)) << error;
  engine::Image back;
  ASSERT_TRUE(engine::readPng(file, back, &error)) << error;
  EXPECT_EQ(back.width, 7);
  EXPECT_EQ(back.height, 5);
  EXPECT_EQ(back.rgba, img.rgba);
  std::filesystem::remove(file);
}

TEST(Png, RefusesWhatItCannotWriteOrRead) {
  std::string error;
  EXPECT_FALSE(engine::writePng(engine::Image{}, "/tmp/never.png", &error));
  EXPECT_FALSE(engine::writePng(engine::Image(2, 2), "/no/such/dir/x.png", &error));
  EXPECT_NE(error.find("cannot write"), std::string::npos);
  engine::Image out;
  EXPECT_FALSE(engine::readPng("/no/such/file.png", out, &error));
}

}  // namespace
