/*
 * Places a map's fixed instances, groups them by grid cell and gives their colliders to the
 * physics bit by bit. Awake() loads the file and passes it to use(), which sorts the instances so
 * that each cell is one run of the array, then lists the cells in unbuilt_. Update() works that
 * list off through buildSolids(), which stores a physics handle in each cell that has colliders.
 * clear() gives those handles back, both before new data comes in and when the component is
 * destroyed.
 */
#include "engine/scenery/scenery.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/core/engine.h"
#include "engine/core/scene_camera.h"
#include "engine/packages/effects.h"
#include "engine/log/log.h"
#include "engine/registry/registry.h"

namespace engine {

namespace {

// How far anything scenery draws reaches from its base at scale 1 (m): sideways, and
// up (the tallest tree). Cells are culled by these loose bounds.
constexpr float kReachSideways = 6, kReachUp = 16, kReachDown = 2;

}  // namespace

// The handles in cells_ are what removes the static bodies, so they are given back before the
// cells are dropped.
void Scenery::clear() {
  Physics& physics = engine().physics();
  for (Cell& c : cells_)
    if (c.solids) physics.removeStaticParts(c.solids);
  cells_.clear();
  unbuilt_.clear();
  data_ = {};
  solidParts_ = 0;
  loaded_ = false;
}

bool Scenery::use(SceneryFile data) {
  clear();
  data_ = std::move(data);
  std::vector<SceneryInstance>& all = data_.instances;
  // Must be above 0, as the grid sizes below are divided by it.
  const float cell = data_.cell;
  // Cells in a grid over the instances' extent, ordered row by row.
  float minX = 0, minZ = 0, maxX = 0, maxZ = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    const Vec3 p = all[i].position;
    if (i == 0) minX = maxX = p.x, minZ = maxZ = p.z;
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    minZ = std::min(minZ, p.z), maxZ = std::max(maxZ, p.z);
  }
  // The extra column takes what lies on or past the last full border: x from -100 to 120 with 50 m
  // cells gives floor(4.4) + 1 = 5 columns, and x = 120 falls in column 4. With no instances this
  // is a 1 by 1 grid whose one cell is skipped as empty.
  const int columns = static_cast<int>(std::floor((maxX - minX) / cell)) + 1;
  const int rows = static_cast<int>(std::floor((maxZ - minZ) / cell)) + 1;
  auto cellOf = [&](const SceneryInstance& s) {
    const int cx = std::clamp(static_cast<int>((s.position.x - minX) / cell), 0, columns - 1);
    const int cz = std::clamp(static_cast<int>((s.position.z - minZ) / cell), 0, rows - 1);
    return static_cast<size_t>(cz * columns + cx);
  };
  // Counted into their cells, keeping the file's order within each, so every run is
  // the same.
  std::vector<uint32_t> start(static_cast<size_t>(columns) * static_cast<size_t>(rows) + 1, 0);
  // Counts go one place up, so the running sum turns them into first indices: cells of 2, 0 and 3
  // instances give 0, 2, 2, 5. Cell c is then [start[c], start[c + 1]).
  for (const SceneryInstance& s : all) ++start[cellOf(s) + 1];
  for (size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
  {
    std::vector<SceneryInstance> sorted(all.size());
    std::vector<uint32_t> next(start.begin(), start.end() - 1);
    for (const SceneryInstance& s : all) sorted[next[cellOf(s)]++] = s;
    all.swap(sorted);
  }
  for (size_t id = 0; id + 1 < start.size(); ++id) {
    if (start[id] == start[id + 1]) continue;
    Cell c;
    c.first = start[id];
    c.count = start[id + 1] - start[id];
    for (uint32_t i = c.first; i < c.first + c.count; ++i) {
      SceneryInstance& s = all[i];
      const float radians = s.yaw * 0.017453292f;
      // Kept with the instance because both matrix() and buildSolids() use them.
      s.cosYaw = std::cos(radians), s.sinYaw = std::sin(radians);
      // The reach grows with the instance: at scale 2 the box goes 12 m sideways, 32 m up and 4 m
      // down.
      const Vec3 lo = s.position - Vec3{kReachSideways, kReachDown, kReachSideways} * s.scale;
      const Vec3 hi = s.position + Vec3{kReachSideways, kReachUp, kReachSideways} * s.scale;
      if (i == c.first) c.boundsMin = lo, c.boundsMax = hi;
      c.boundsMin = {std::min(c.boundsMin.x, lo.x), std::min(c.boundsMin.y, lo.y), std::min(c.boundsMin.z, lo.z)};
      c.boundsMax = {std::max(c.boundsMax.x, hi.x), std::max(c.boundsMax.y, hi.y), std::max(c.boundsMax.z, hi.z)};
    }
    cells_.push_back(c);
  }
  unbuilt_.clear();
  for (uint32_t c = 0; c < cells_.size(); ++c) unbuilt_.push_back(c);
  ordered_ = false;
  loaded_ = true;
  return true;
}

void Scenery::buildSolids(size_t budget) {
  if (!ordered_) {
    // Nearest the camera first: what a vehicle can reach in the first frames.
    ordered_ = true;
    // Without a camera the cells keep their grid order and are taken from its end; ordered_ is
    // already set, so no later call sorts them.
    if (const Camera* camera = sceneCamera(engine())) {
      const Vec3 eye = camera->transform().position();
      auto distance = [&](uint32_t c) {
        const Vec3 mid = (cells_[c].boundsMin + cells_[c].boundsMax) * 0.5f;
        return std::hypot(mid.x - eye.x, mid.z - eye.z);
      };
      // Farthest first, because the loop below takes cells from the back.
      std::stable_sort(unbuilt_.begin(), unbuilt_.end(),
                       [&](uint32_t a, uint32_t b) { return distance(a) > distance(b); });
    }
  }
  Physics& physics = engine().physics();
  size_t built = 0;
  // The budget is checked between cells and a cell is not split: with 1900 of 2000 built, a cell
  // of 300 still goes in whole, making 2200. Cells without colliders use none of it.
  while (!unbuilt_.empty() && built < budget) {
    Cell& c = cells_[unbuilt_.back()];
    unbuilt_.pop_back();
    parts_.clear();
    for (uint32_t i = c.first; i < c.first + c.count; ++i) {
      const SceneryInstance& s = data_.instances[i];
      // Colliders in steps of 2 % of their size: a few shapes serve every tree.
      const float scale = std::max(std::round(s.scale * 50) / 50, 0.02f);
      for (const StaticPart& local : data_.kinds[s.kind].colliders) {
        StaticPart p = local;
        const Vec3 offset = local.center * s.scale;
        // The same turn as in matrix(), so colliders stand where the mesh is drawn: at yaw 90 an
        // offset of (1, 0, 0) becomes (0, 0, -1).
        p.center = s.position + Vec3{offset.x * s.cosYaw + offset.z * s.sinYaw, offset.y,
                                     offset.z * s.cosYaw - offset.x * s.sinYaw};
        p.halfExtents = local.halfExtents * scale;
        p.yaw = s.yaw + local.yaw;
        parts_.push_back(p);
      }
    }
    if (!parts_.empty()) c.solids = physics.addStaticParts(parts_);
    solidParts_ += parts_.size();
    built += parts_.size();
  }
}

void Scenery::Update() {
  if (!unbuilt_.empty()) buildSolids(kSolidPartsAFrame);
}

// Reads cosYaw and sinYaw, which use() works out; an instance fresh from the parser has not had
// them computed. The translation is in elements 12 to 14.
Mat4 Scenery::matrix(const SceneryInstance& s) {
  // A turn about y and a uniform scale, as Mat4::trs makes it, without its trigonometry.
  Mat4 m;
  const float c = s.cosYaw * s.scale, n = s.sinYaw * s.scale;
  m.m[0] = c, m.m[1] = 0, m.m[2] = -n, m.m[3] = 0;
  m.m[4] = 0, m.m[5] = s.scale, m.m[6] = 0, m.m[7] = 0;
  m.m[8] = n, m.m[9] = 0, m.m[10] = c, m.m[11] = 0;
  m.m[12] = s.position.x, m.m[13] = s.position.y, m.m[14] = s.position.z, m.m[15] = 1;
  return m;
}

void Scenery::Awake() {
  if (file.empty()) return;  // made in code: its data comes through use()
  const std::string who = "Scenery on '" + gameObject().name() + "'";
  const std::filesystem::path rel(file);
  bool inside = !rel.is_absolute();
  // Refuses the name if one of its parts is "..", even where the path would lead back into the
  // folder, as in "a/../b.json".
  for (const auto& part : rel)
    if (part == "..") inside = false;
  if (!inside) {
    engine().log().error(who + ": '" + file +
                         "' is not a file name in the scene folder; the scene plays without scenery");
    // Nothing was put in unbuilt_, so Update() has nothing to do and loaded() stays false.
    return;
  }
  std::string error;
  std::optional<SceneryFile> data = SceneryFile::load(engine().sceneDir() / rel, error);
  if (!data) {
    engine().log().error(who + ": " + error + "; the scene plays without scenery");
    return;
  }
  use(std::move(*data));
}

void Scenery::OnDestroy() { clear(); }

void registerSceneryComponents(Registry& r) {
  r.add<Scenery>().field(
      "file",
      [](Scenery& s, const nlohmann::json& j, const FieldReadContext&) {
        // Empty text is refused here because Awake() takes an empty name to mean that the data
        // comes from code.
        if (!j.is_string() || j.get<std::string>().empty())
          throw std::runtime_error("expected a file name in the scene folder");
        s.file = j.get<std::string>();
      },
      [](const Scenery& s) { return nlohmann::json(s.file); });
}

}  // namespace engine
