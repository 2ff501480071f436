#pragma once

#include <string>
#include <vector>

#include "engine/math/vec.h"

namespace engine {

// Height samples of the ground on a regular grid, in the grid's own frame: x and z
// from its corner of least x and z, heights from that corner's zero (whoever places
// the grid adds where it stands). One per scene and shared: the physics' collision
// shape reads these very samples, so whoever hands them to it keeps them alive for
// as long as the shape lives (a std::shared_ptr), and they are never changed in place
// once shared.
struct Heightfield {
  // What a heightfield may be, far beyond the map's 401 x 426 samples 4 m apart (each
  // sample costs the physics, the meshes and the minimap about 150 bytes).
  static constexpr int kMaxSamplesPerSide = 2049;
  static constexpr float kMinSpacing = 0.01f;  // m
  static constexpr float kMaxExtent = 16384;   // m along x or z: (columns - 1) x spacing
  static constexpr float kMaxHeight = 32768;   // m above or below the grid's zero

  int columns = 0;     // samples along x
  int rows = 0;        // samples along z
  float spacing = 1;   // m between samples
  std::vector<float> heights;  // m, row by row: index = row * columns + column

  // Problems with the samples (the limits above included), or empty when they are
  // usable.
  std::string validate() const;
  // Whether the grid has as many samples as its sides say (a shape's least need).
  bool complete() const;
  bool contains(float x, float z) const;
  // The surface's height at a point of the grid's frame (its triangles split along
  // the diagonal from (i, k+1) to (i+1, k), as the physics splits them); the nearest
  // edge's height outside the grid, the corner's at a point that is not a number, 0
  // for an incomplete grid.
  float heightAt(float x, float z) const;
  // The same for the grid laid with its corner at `origin` in the world.
  bool contains(Vec3 origin, float worldX, float worldZ) const {
    return worldX >= origin.x && worldZ >= origin.z && worldX <= origin.x + sizeX() &&
           worldZ <= origin.z + sizeZ();
  }
  float heightAt(Vec3 origin, float worldX, float worldZ) const {
    return complete() && spacing > 0 ? origin.y + heightAt(worldX - origin.x, worldZ - origin.z) : 0;
  }
  float sizeX() const { return columns > 1 ? static_cast<float>(columns - 1) * spacing : 0; }
  float sizeZ() const { return rows > 1 ? static_cast<float>(rows - 1) * spacing : 0; }
};

// Why a grid of this shape cannot be used, or empty: its sides and its extent stay
// within the limits, so every size derived from them is finite and sane.
std::string heightfieldGridProblem(long long columns, long long rows, float spacing);

}  // namespace engine
