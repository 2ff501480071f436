#include "engine/scenery/scenery_file.h"

#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/files/read_file.h"

namespace engine {

namespace {

using nlohmann::json;

float number(const json& j, const char* what) {
  if (!j.is_number()) throw std::runtime_error(std::string(what) + ": expected a number");
  const double v = j.get<double>();
  if (!std::isfinite(v) || std::abs(v) > SceneryFile::kMaxCoordinate)
    throw std::runtime_error(std::string(what) + ": expected a number within " +
                             std::to_string(static_cast<int>(SceneryFile::kMaxCoordinate)) + " of 0");
  return static_cast<float>(v);
}

float positive(const json& j, const char* what) {
  float v = number(j, what);
  if (!(v > 0)) throw std::runtime_error(std::string(what) + ": must be greater than 0");
  return v;
}

std::string text(const json& kind, const char* key, bool required) {
  if (!kind.contains(key)) {
    if (required) throw std::runtime_error(std::string("'") + key + "' is missing");
    return {};
  }
  if (!kind[key].is_string()) throw std::runtime_error(std::string("'") + key + "': expected text");
  return kind[key].get<std::string>();
}

StaticPart part(const json& j) {
  if (!j.is_object() || j.size() != 1)
    throw std::runtime_error("a collider is {\"box\": [...]} or {\"cylinder\": [...]}");
  StaticPart p;
  const bool box = j.contains("box");
  if (!box && !j.contains("cylinder"))
    throw std::runtime_error("a collider is {\"box\": [...]} or {\"cylinder\": [...]}");
  const json& v = box ? j["box"] : j["cylinder"];
  if (!v.is_array() || v.size() != (box ? 6u : 5u))
    throw std::runtime_error(box ? "a box is [cx, cy, cz, hx, hy, hz]"
                                 : "a cylinder is [cx, cy, cz, radius, half height]");
  p.shape = box ? StaticPart::Shape::Box : StaticPart::Shape::Cylinder;
  p.center = {number(v[0], "centre"), number(v[1], "centre"), number(v[2], "centre")};
  if (box)
    p.halfExtents = {positive(v[3], "size"), positive(v[4], "size"), positive(v[5], "size")};
  else
    p.halfExtents = {positive(v[3], "radius"), positive(v[4], "height"), positive(v[3], "radius")};
  return p;
}

SceneryKind kind(const json& j) {
  if (!j.is_object()) throw std::runtime_error("expected an object");
  SceneryKind k;
  k.name = text(j, "name", true);
  k.mesh = text(j, "mesh", true);
  k.farMesh = text(j, "far", false);
  k.footprint = j.contains("footprint") ? number(j["footprint"], "footprint") : 0.0f;
  if (k.footprint < 0) throw std::runtime_error("footprint: must not be below 0");
  k.nearDistance = positive(j.value("near", json(200)), "near");
  k.farthest = j.contains("farthest") ? positive(j["farthest"], "farthest") : k.nearDistance;
  if (k.farthest < k.nearDistance) k.farthest = k.nearDistance;
  if (j.contains("thin")) {
    if (!j["thin"].is_boolean()) throw std::runtime_error("'thin': expected true or false");
    k.thin = j["thin"].get<bool>();
  }
  if (j.contains("colliders")) {
    const json& c = j["colliders"];
    if (!c.is_array() || c.size() > SceneryFile::kMaxColliders)
      throw std::runtime_error("'colliders': expected a list of at most " +
                               std::to_string(SceneryFile::kMaxColliders));
    for (const json& e : c) k.colliders.push_back(part(e));
  }
  const json& paints = j.contains("paints") ? j["paints"] : json::array({json::array({1, 1, 1})});
  if (!paints.is_array() || paints.empty() || paints.size() > SceneryFile::kMaxPaints)
    throw std::runtime_error("'paints': expected 1 to " + std::to_string(SceneryFile::kMaxPaints) +
                             " colours [r, g, b]");
  for (const json& c : paints) {
    if (!c.is_array() || c.size() != 3) throw std::runtime_error("'paints': a colour is [r, g, b]");
    Color col{number(c[0], "paint"), number(c[1], "paint"), number(c[2], "paint"), 1};
    if (col.r < 0 || col.r > 1 || col.g < 0 || col.g > 1 || col.b < 0 || col.b > 1)
      throw std::runtime_error("'paints': channels run from 0 to 1");
    k.paints.push_back(col);
  }
  return k;
}

}  // namespace

std::optional<SceneryFile> SceneryFile::parse(std::string_view bytes, const std::string& name,
                                              std::string& error) {
  json j;
  try {
    j = json::parse(bytes);
  } catch (const json::exception& e) {
    error = name + ": not valid JSON: " + e.what();
    return std::nullopt;
  }
  SceneryFile out;
  std::string where;
  try {
    if (!j.is_object()) throw std::runtime_error("expected an object");
    if (j.contains("cell")) {
      where = "'cell'";
      out.cell = number(j["cell"], "cell");
      if (out.cell < kMinCell || out.cell > kMaxCell)
        throw std::runtime_error("must be " + std::to_string(static_cast<int>(kMinCell)) + " to " +
                                 std::to_string(static_cast<int>(kMaxCell)) + " m");
    }
    where = "'kinds'";
    if (!j.contains("kinds") || !j["kinds"].is_array() || j["kinds"].size() > kMaxKinds)
      throw std::runtime_error("expected a list of at most " + std::to_string(kMaxKinds) + " kinds");
    for (size_t i = 0; i < j["kinds"].size(); ++i) {
      where = "kind " + std::to_string(i);
      out.kinds.push_back(kind(j["kinds"][i]));
    }
    where = "'instances'";
    if (!j.contains("instances") || !j["instances"].is_array())
      throw std::runtime_error("expected a list of [kind, x, y, z, yaw, scale, paint]");
    const json& list = j["instances"];
    if (list.size() > kMaxInstances)
      throw std::runtime_error("at most " + std::to_string(kMaxInstances) + " instances");
    out.instances.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
      const json& e = list[i];
      where = "instance " + std::to_string(i);
      if (!e.is_array() || e.size() != 7)
        throw std::runtime_error("expected [kind, x, y, z, yaw, scale, paint]");
      if (!e[0].is_number_unsigned() || e[0].get<uint64_t>() >= out.kinds.size())
        throw std::runtime_error("the kind must be the index of one of the " +
                                 std::to_string(out.kinds.size()) + " kinds");
      SceneryInstance s;
      s.kind = static_cast<uint16_t>(e[0].get<uint64_t>());
      s.position = {number(e[1], "x"), number(e[2], "y"), number(e[3], "z")};
      s.yaw = number(e[4], "yaw");
      s.scale = positive(e[5], "scale");
      if (s.scale > kMaxScale)
        throw std::runtime_error("scale: at most " + std::to_string(static_cast<int>(kMaxScale)));
      const size_t paints = out.kinds[s.kind].paints.size();
      if (!e[6].is_number_unsigned() || e[6].get<uint64_t>() >= paints)
        throw std::runtime_error("the paint must be the index of one of its kind's " +
                                 std::to_string(paints) + " paints");
      s.paint = static_cast<uint8_t>(e[6].get<uint64_t>());
      out.instances.push_back(s);
    }
  } catch (const std::exception& e) {
    error = name + ": " + (where.empty() ? "" : where + ": ") + e.what();
    return std::nullopt;
  }
  return out;
}

std::optional<SceneryFile> SceneryFile::load(const std::filesystem::path& file, std::string& error) {
  std::string bytes;
  if (readRegularFile(file, kMaxFileBytes, bytes, error) != ReadStatus::Read) return std::nullopt;
  return parse(bytes, file.string(), error);
}

}  // namespace engine
