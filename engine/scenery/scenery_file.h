#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/vec.h"
#include "engine/physics/physics.h"
#include "engine/render/render_math.h"

namespace engine {

// One kind of scenery as its file describes it. Distances in metres, sizes at
// scale 1 in the instance's own frame (y up, the base at 0).
struct SceneryKind {
  std::string name;
  std::string mesh;     // the library mesh drawn near
  std::string farMesh;  // drawn from `nearDistance` out to `farthest`; empty: none
  float footprint = 0;  // radius of the ground it stands on
  float nearDistance = 200;
  float farthest = 200;
  bool thin = false;  // thinned out on low detail
  std::vector<StaticPart> colliders;  // none: drives through (bushes)
  std::vector<Color> paints;          // one per instance, by its `paint`
};

struct SceneryInstance {
  Vec3 position;  // world, the base
  float yaw = 0;  // degrees about y
  float scale = 1;
  uint16_t kind = 0;
  uint8_t paint = 0;
  float cosYaw = 1, sinYaw = 0;  // of `yaw`, once the scenery uses it
};

// A scenery file: what stands where, written by scripts/place_scenery.py.
//   {"cell": 100, "kinds": [{"name", "mesh", "far", "footprint", "near", "farthest",
//     "thin", "colliders": [{"box": [cx, cy, cz, hx, hy, hz]} | {"cylinder": [cx, cy,
//     cz, radius, half height]}], "paints": [[r, g, b], ...]}, ...],
//    "instances": [[kind, x, y, z, yaw, scale, paint], ...],
//    "packed": base64 of 18 bytes an instance, little-endian: kind u8, paint u8,
//              scale u16 (thousandths), yaw u16 (hundredths of a degree), x, y, z
//              int32 (mm)}
// One of "instances" (to write by hand) and "packed" (what the generator writes:
// read in a tenth of the time) at least; the packed ones follow the others.
struct SceneryFile {
  static constexpr size_t kMaxFileBytes = size_t{16} << 20;
  static constexpr size_t kMaxKinds = 64;
  static constexpr size_t kMaxInstances = 200000;
  static constexpr size_t kMaxColliders = 8;  // a kind
  static constexpr size_t kMaxPaints = 16;    // a kind
  static constexpr float kMaxCoordinate = 1e5f;  // m from the origin
  static constexpr float kMaxScale = 20;
  static constexpr float kMinCell = 10, kMaxCell = 2000;  // m

  float cell = 100;  // m: instances are drawn and made solid by squares this wide
  std::vector<SceneryKind> kinds;
  std::vector<SceneryInstance> instances;

  // Reads and checks a file; nothing, with `error` naming the file, the entry and the
  // problem, when it cannot be used.
  static std::optional<SceneryFile> load(const std::filesystem::path& file, std::string& error);
  static std::optional<SceneryFile> parse(std::string_view text, const std::string& name,
                                          std::string& error);
};

}  // namespace engine
