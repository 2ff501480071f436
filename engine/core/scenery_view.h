#pragma once

#include <cstdint>
#include <vector>

#include "engine/render/frame_view.h"

namespace engine {

class Log;
class MeshLibrary;
class Scenery;

// Puts the scenery in view into a frame view as solid instances, so a backend draws
// each of its meshes in one call: only the cells in the view, each instance with its
// full mesh near, its far mesh (a few triangles) farther out, nothing beyond its
// kind's farthest distance. Beyond kThinBeyond, in the fog, one in two of the thin
// kinds (trees, bushes) is enough; low detail draws a third of them and pulls the
// distances in. Nothing is allocated or looked up by name per frame once the
// scenery has been seen.
class SceneryView {
 public:
  SceneryView(Log& log, const MeshLibrary& library);

  void emit(const Scenery& scenery, FrameView& view);

  // Low detail: the share of the distances kept, and one thin instance in this many.
  static constexpr float kLowReach = 0.6f;
  static constexpr uint32_t kLowThinning = 3;
  static constexpr float kThinBeyond = 350;  // m
  static constexpr uint32_t kFarThinning = 2;

 private:
  struct KindDraw {
    int near = -1, far = -1;  // library meshes; -1: not drawn
    float near2 = 0, far2 = 0;  // squared distances, m^2
    bool thin = false;
  };
  void resolve(const Scenery& scenery);

  Log& log_;
  const MeshLibrary& library_;
  const Scenery* resolvedFor_ = nullptr;
  uint64_t resolvedSerial_ = 0;
  size_t resolvedCount_ = 0;
  std::vector<KindDraw> kinds_;
  std::vector<Color> paints_;         // every kind's paints, one after the other
  std::vector<uint32_t> firstPaint_;  // of each kind
};

}  // namespace engine
