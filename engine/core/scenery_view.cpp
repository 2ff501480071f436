/*
 * Turns a scenery's cells of instances into draw instances for one frame. emit() first has
 * resolve() translate the kinds into mesh numbers, squared distances and a flat list of paints,
 * and repeats that only when the scenery changes. It then rejects whole cells before it looks at
 * single instances.
 */
#include "engine/core/scenery_view.h"

#include <algorithm>

#include "engine/log/log.h"
#include "engine/objects/game_object.h"
#include "engine/render/mesh_library.h"
#include "engine/scenery/scenery.h"

namespace engine {

SceneryView::SceneryView(Log& log, const MeshLibrary& library) : log_(log), library_(library) {}

void SceneryView::resolve(const Scenery& s) {
  // These three values are the key of the cache: emit() resolves again when the scenery object,
  // its serial or its instance count differs. A missing mesh is therefore logged once per resolve,
  // not once per frame.
  resolvedFor_ = &s;
  resolvedSerial_ = s.serial();
  resolvedCount_ = s.instances().size();
  kinds_.clear();
  paints_.clear();
  firstPaint_.clear();
  for (const SceneryKind& k : s.kinds()) {
    KindDraw d;
    d.near = library_.find(k.mesh);
    if (d.near < 0)
      log_.error("Scenery on '" + s.gameObject().name() + "': kind '" + k.name + "' names no mesh '" +
                 k.mesh + "'; not drawn");
    if (!k.farMesh.empty()) {
      d.far = library_.find(k.farMesh);
      if (d.far < 0)
        log_.error("Scenery on '" + s.gameObject().name() + "': kind '" + k.name +
                   "' names no far mesh '" + k.farMesh + "'; drawn near only");
    }
    d.near2 = k.nearDistance * k.nearDistance;
    d.far2 = k.farthest * k.farthest;
    d.thin = k.thin;
    kinds_.push_back(d);
    // Offset of this kind's paints in the flat list. With kinds of 3 and 2 paints the offsets are
    // 0 and 3, so paint 1 of the second kind is entry 4.
    firstPaint_.push_back(static_cast<uint32_t>(paints_.size()));
    paints_.insert(paints_.end(), k.paints.begin(), k.paints.end());
  }
}

void SceneryView::emit(const Scenery& s, FrameView& view) {
  if (!s.loaded() || !view.hasCamera) return;
  if (resolvedFor_ != &s || resolvedSerial_ != s.serial() || resolvedCount_ != s.instances().size())
    resolve(s);
  const bool low = view.detail == GraphicsDetail::Low;
  // Squared like the distances it scales: 0.6 becomes 0.36, so a kind reaching 200 m (40000) stops
  // at 14400, which is 120 m.
  const float reach2 = low ? kLowReach * kLowReach : 1.0f;
  float farthest2 = 0;
  for (const KindDraw& k : kinds_) farthest2 = std::max(farthest2, k.far2 * reach2);
  const Vec3 eye = view.camera.eye;
  // Thinned out farther on: what low detail leaves are every third, so every other
  // one of those.
  const float thinBeyond2 = kThinBeyond * kThinBeyond * reach2;
  const uint32_t thinStep = low ? kLowThinning : 1;
  const auto& instances = s.instances();
  DrawInstance d;
  d.material = library_.defaultMaterial();
  d.pass = DrawPass::Solid;
  for (const Scenery::Cell& c : s.cells()) {
    // The nearest point of the cell, across the ground.
    const float dx = std::max({c.boundsMin.x - eye.x, 0.0f, eye.x - c.boundsMax.x});
    const float dz = std::max({c.boundsMin.z - eye.z, 0.0f, eye.z - c.boundsMax.z});
    // Tested against the farthest reach of the kinds, so a cell is dropped only when none of them
    // could show there.
    if (dx * dx + dz * dz > farthest2 || !view.camera.boxVisible(c.boundsMin, c.boundsMax)) continue;
    for (uint32_t i = c.first; i < c.first + c.count; ++i) {
      const SceneryInstance& at = instances[i];
      const KindDraw& k = kinds_[at.kind];
      // Chosen by index rather than by distance, so the same instances stay from frame to frame
      // and nothing flickers as the eye moves.
      if (low && k.thin && i % kLowThinning != 0) continue;
      const float x = at.position.x - eye.x, z = at.position.z - eye.z;
      const float d2 = x * x + z * z;
      int mesh = -1;
      if (d2 < k.near2 * reach2)
        mesh = k.near;
      else if (d2 < k.far2 * reach2)
        mesh = k.far;
      if (mesh < 0) continue;
      // Low detail has left indices 0, 3, 6, 9; divided by 3 they are 0, 1, 2, 3, and the even
      // ones stay, one in six overall. Without the division the two tests would not halve the
      // survivors in turn.
      if (k.thin && d2 > thinBeyond2 && (i / thinStep) % kFarThinning != 0) continue;
      d.world = Scenery::matrix(at);
      d.mesh = {mesh, MeshPart::Body};
      d.paint = paints_[firstPaint_[at.kind] + at.paint];
      view.instances.push_back(d);
    }
  }
}

}  // namespace engine
