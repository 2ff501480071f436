#include "engine/scenery/scenery.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/registry/registry.h"

namespace engine {

namespace {

// How far anything scenery draws reaches from its base at scale 1 (m): sideways, and
// up (the tallest tree). Cells are culled by these loose bounds.
constexpr float kReachSideways = 6, kReachUp = 16, kReachDown = 2;

}  // namespace

void Scenery::clear() {
  Physics& physics = engine().physics();
  for (Cell& c : cells_)
    if (c.solids) physics.removeStaticParts(c.solids);
  cells_.clear();
  matrices_.clear();
  data_ = {};
  solidParts_ = 0;
  loaded_ = false;
}

bool Scenery::use(SceneryFile data) {
  clear();
  data_ = std::move(data);
  const float cell = data_.cell;
  // Cells in a grid over the instances' extent, ordered row by row.
  float minX = 0, minZ = 0, maxX = 0, maxZ = 0;
  for (size_t i = 0; i < data_.instances.size(); ++i) {
    const Vec3 p = data_.instances[i].position;
    if (i == 0) minX = maxX = p.x, minZ = maxZ = p.z;
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    minZ = std::min(minZ, p.z), maxZ = std::max(maxZ, p.z);
  }
  const int columns = static_cast<int>(std::floor((maxX - minX) / cell)) + 1;
  const int rows = static_cast<int>(std::floor((maxZ - minZ) / cell)) + 1;
  auto cellOf = [&](const SceneryInstance& s) {
    const int cx = std::clamp(static_cast<int>((s.position.x - minX) / cell), 0, columns - 1);
    const int cz = std::clamp(static_cast<int>((s.position.z - minZ) / cell), 0, rows - 1);
    return cz * columns + cx;
  };
  // A stable sort keeps the file's order within a cell, so every run is the same.
  std::stable_sort(data_.instances.begin(), data_.instances.end(),
                   [&](const SceneryInstance& a, const SceneryInstance& b) { return cellOf(a) < cellOf(b); });
  matrices_.reserve(data_.instances.size());
  std::vector<StaticPart> parts;
  Physics& physics = engine().physics();
  for (size_t i = 0; i < data_.instances.size();) {
    const int id = cellOf(data_.instances[i]);
    Cell c;
    c.first = static_cast<uint32_t>(i);
    parts.clear();
    bool first = true;
    for (; i < data_.instances.size() && cellOf(data_.instances[i]) == id; ++i) {
      const SceneryInstance& s = data_.instances[i];
      const Quat turn = Quat::axisAngle({0, 1, 0}, s.yaw);
      matrices_.push_back(Mat4::trs(s.position, turn, {s.scale, s.scale, s.scale}));
      const Vec3 lo = s.position - Vec3{kReachSideways, kReachDown, kReachSideways} * s.scale;
      const Vec3 hi = s.position + Vec3{kReachSideways, kReachUp, kReachSideways} * s.scale;
      if (first) c.boundsMin = lo, c.boundsMax = hi, first = false;
      c.boundsMin = {std::min(c.boundsMin.x, lo.x), std::min(c.boundsMin.y, lo.y), std::min(c.boundsMin.z, lo.z)};
      c.boundsMax = {std::max(c.boundsMax.x, hi.x), std::max(c.boundsMax.y, hi.y), std::max(c.boundsMax.z, hi.z)};
      for (const StaticPart& local : data_.kinds[s.kind].colliders) {
        StaticPart p = local;
        p.center = s.position + turn.rotate(local.center * s.scale);
        p.halfExtents = local.halfExtents * s.scale;
        p.yaw = s.yaw + local.yaw;
        parts.push_back(p);
      }
    }
    c.count = static_cast<uint32_t>(i) - c.first;
    if (!parts.empty()) c.solids = physics.addStaticParts(parts);
    solidParts_ += parts.size();
    cells_.push_back(c);
  }
  loaded_ = true;
  return true;
}

void Scenery::Awake() {
  if (file.empty()) return;  // made in code: its data comes through use()
  const std::string who = "Scenery on '" + gameObject().name() + "'";
  const std::filesystem::path rel(file);
  bool inside = !rel.is_absolute();
  for (const auto& part : rel)
    if (part == "..") inside = false;
  if (!inside) {
    engine().log().error(who + ": '" + file +
                         "' is not a file name in the scene folder; the scene plays without scenery");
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
        if (!j.is_string() || j.get<std::string>().empty())
          throw std::runtime_error("expected a file name in the scene folder");
        s.file = j.get<std::string>();
      },
      [](const Scenery& s) { return nlohmann::json(s.file); });
}

}  // namespace engine
