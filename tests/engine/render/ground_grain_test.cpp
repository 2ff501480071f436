// The ground's grain texture: two octaves side by side, each tiling without a seam.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/render/gl/gl_ground_detail.h"

namespace {

struct Octave {
  double mean = 0, step = 0,
         seam = 0;  // mean value; mean change to the next texel, inside and across the edge
};

Octave measure(const std::vector<uint8_t>& g, int size, int channel) {
  auto at = [&](int x, int y) {
    return static_cast<double>(
        g[(static_cast<size_t>(y) * size + static_cast<size_t>(x)) * 2 + channel]);
  };
  Octave o;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) o.mean += at(x, y);
  o.mean /= static_cast<double>(size) * size;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x + 1 < size; ++x) o.step += std::abs(at(x + 1, y) - at(x, y));
    o.seam += std::abs(at(0, y) - at(size - 1, y));
  }
  o.step /= static_cast<double>(size) * (size - 1);
  o.seam /= size;
  return o;
}

TEST(GroundGrain, HoldsACoarseAndAFineOctaveThatEachTileWithoutASeam) {
  constexpr int kSize = 256;
  const std::vector<uint8_t> grain = engine::makeGroundGrain(kSize);
  ASSERT_EQ(grain.size(), static_cast<size_t>(kSize) * kSize * 2);
  const Octave coarse = measure(grain, kSize, 0), fine = measure(grain, kSize, 1);
  for (const Octave& o : {coarse, fine}) {
    // Around the middle grey, so the ground keeps its colour on average.
    EXPECT_NEAR(o.mean, 127.5, 12);
    // Across the repeat the noise goes on as it does inside.
    EXPECT_LT(o.seam, o.step * 2 + 1);
  }
  // The fine cells are a quarter the size: it changes faster from texel to texel.
  EXPECT_GT(fine.step, coarse.step * 2.5);
  EXPECT_GT(coarse.step, 0.5);
}

}  // namespace
