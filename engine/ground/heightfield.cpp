/*
 * Decides whether a grid of ground heights can be used and reads the surface between its samples.
 * The shape check needs only columns, rows and spacing, so it can run before there are any
 * heights; validate() runs it first and then looks at the samples. heightAt() asks less: a
 * complete grid and a spacing above 0.
 */
#include "engine/ground/heightfield.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace engine {

namespace {

std::string shortFloat(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

}  // namespace

std::string heightfieldGridProblem(long long columns, long long rows, float spacing) {
  const std::string max = std::to_string(Heightfield::kMaxSamplesPerSide);
  if (columns < 2 || rows < 2 || columns > Heightfield::kMaxSamplesPerSide ||
      rows > Heightfield::kMaxSamplesPerSide)
    return "columns and rows must be 2 to " + max + " (found " + std::to_string(columns) + " x " +
           std::to_string(rows) + ")";
  // NaN fails every comparison and infinity passes the minimum, so the finite test has to stand
  // beside it.
  if (!std::isfinite(spacing) || spacing < Heightfield::kMinSpacing)
    return "the spacing must be a number of at least " + shortFloat(Heightfield::kMinSpacing) + " m";
  // The longer side decides: 401 x 426 samples 4 m apart span 425 x 4 = 1700 m.
  const double extent = static_cast<double>(std::max(columns, rows) - 1) * spacing;
  if (extent > Heightfield::kMaxExtent)
    return "the grid would span " + shortFloat(extent) +
           " m; a terrain may span at most " + shortFloat(Heightfield::kMaxExtent) + " m along x or z";
  return {};
}

std::string Heightfield::validate() const {
  if (std::string problem = heightfieldGridProblem(columns, rows, spacing); !problem.empty())
    return problem;
  if (heights.size() != static_cast<size_t>(columns) * static_cast<size_t>(rows))
    return "expected " + std::to_string(static_cast<long long>(columns) * rows) +
           " heights (columns x rows), found " + std::to_string(heights.size());
  // Negating <= refuses NaN as well, which a plain > would let through.
  for (float h : heights)
    if (!(std::abs(h) <= kMaxHeight))
      return "heights must be numbers within " + shortFloat(kMaxHeight) + " m of the origin";
  return {};
}

bool Heightfield::complete() const {
  return columns > 1 && rows > 1 &&
         heights.size() == static_cast<size_t>(columns) * static_cast<size_t>(rows);
}

bool Heightfield::contains(float x, float z) const {
  return x >= 0 && z >= 0 && x <= sizeX() && z <= sizeZ();
}

float Heightfield::heightAt(float x, float z) const {
  if (!complete() || !(spacing > 0)) return 0;
  // A NaN would slip through the clamp and make a negative index: it reads the corner.
  auto grid = [this](float d, int samples) {
    const float g = d / spacing;
    return g > 0 ? std::min(g, static_cast<float>(samples - 1)) : 0.0f;
  };
  float gx = grid(x, columns);
  float gz = grid(z, rows);
  // Stops one short of the last sample so that i + 1 still exists: with 5 columns the far edge has
  // gx = 4, which gives i = 3 and fx = 1.
  int i = std::min(static_cast<int>(gx), columns - 2);
  int k = std::min(static_cast<int>(gz), rows - 2);
  float fx = gx - static_cast<float>(i), fz = gz - static_cast<float>(k);
  auto at = [&](int c, int r) { return heights[static_cast<size_t>(r * columns + c)]; };
  float h00 = at(i, k), h10 = at(i + 1, k), h01 = at(i, k + 1), h11 = at(i + 1, k + 1);
  // Each triangle is measured from its own right-angled corner, and both formulas agree on the
  // diagonal. With h00 = 0, h10 = 4, h01 = 8, h11 = 20 and fx = fz = 0.75, the second gives 20 - 3
  // - 4 = 13.
  return fx + fz <= 1 ? h00 + fx * (h10 - h00) + fz * (h01 - h00)
                      : h11 + (1 - fx) * (h01 - h11) + (1 - fz) * (h10 - h11);
}

}  // namespace engine
