/*
 * Turns the JSON text of a scenery file into a checked SceneryFile. load() reads the bytes and
 * parse() goes through them: cell size, then kinds, then instances as a list, as packed base64, or
 * both. The helpers report a bad value by throwing, and parse() catches that and puts the file
 * name and the place it had reached in front of the message. Kinds have to be complete before
 * instances, because checkInstance() looks up each instance's kind and paint among them. A single
 * bad value rejects the file, and the partly filled result is dropped.
 */
#include "engine/scenery/scenery_file.h"

#include <array>
#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/files/read_file.h"

namespace engine {

namespace {

using nlohmann::json;

// The limit is tested on the double, before narrowing to float. Sizes, yaw, scale and colours come
// through here too, so the coordinate limit holds for them as well.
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
  // Tested after narrowing, so a value too small for a float, such as 1e-60, has become 0 and is
  // refused.
  if (!(v > 0)) throw std::runtime_error(std::string(what) + ": must be greater than 0");
  return v;
}

std::string text(const json& kind, const char* key, bool required) {
  // Must come before kind[key]: on a const json, operator[] with a missing key is undefined
  // behaviour. An absent optional key gives empty text, but a present one of the wrong type is an
  // error either way.
  if (!kind.contains(key)) {
    if (required) throw std::runtime_error(std::string("'") + key + "' is missing");
    return {};
  }
  if (!kind[key].is_string()) throw std::runtime_error(std::string("'") + key + "': expected text");
  return kind[key].get<std::string>();
}

StaticPart part(const json& j) {
  // Exactly one key, so a collider cannot be box and cylinder at once or carry an extra setting.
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
  // A farthest below near is raised, not refused: near 200 with farthest 150 gives 200 for both.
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
  // A kind that lists no paints gets a single white one, so paint index 0 is valid for it. The
  // conditional yields a temporary, which the const reference keeps alive to the end of the
  // function.
  const json& paints = j.contains("paints") ? j["paints"] : json::array({json::array({1, 1, 1})});
  // An empty list is refused, since no paint index could then pass checkInstance().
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

// Base64 as the generator writes it (no line breaks); false at anything else.
bool decodeBase64(std::string_view text, std::vector<uint8_t>& out) {
  // Built once, on the first call: each character's 6-bit value, or -1 for one outside the
  // alphabet. Indexing goes through uint8_t because a plain char may be negative.
  static const auto table = [] {
    std::array<int8_t, 256> t{};
    t.fill(-1);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) t[static_cast<uint8_t>(alphabet[i])] = static_cast<int8_t>(i);
    return t;
  }();
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  out.clear();
  out.reserve(text.size() / 4 * 3 + 3);
  uint32_t bits = 0;
  int count = 0;
  // Four characters carry 24 bits, which make three bytes: "TWFu" has the values 19, 22, 5, 46 and
  // gives 77, 97, 110. The trailing '=' signs are already gone, so one in the middle of the text
  // fails the look-up.
  for (char c : text) {
    const int v = table[static_cast<uint8_t>(c)];
    if (v < 0) return false;
    bits = bits << 6 | static_cast<uint32_t>(v);
    if (++count == 4) {
      out.insert(out.end(), {static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 8),
                             static_cast<uint8_t>(bits)});
      bits = 0, count = 0;
    }
  }
  // One character left over has 6 bits, too few for a byte. Two have 12 bits and give one byte,
  // three have 18 and give two; the spare low bits are dropped.
  if (count == 1) return false;
  if (count == 2) out.push_back(static_cast<uint8_t>(bits >> 4));
  if (count == 3) out.insert(out.end(), {static_cast<uint8_t>(bits >> 10), static_cast<uint8_t>(bits >> 2)});
  return true;
}

// Packed instances: 18 bytes each, little-endian: kind u8, paint u8, scale u16
// (thousandths), yaw u16 (hundredths of a degree), then x, y, z int32 (mm).
constexpr size_t kPackedBytes = 18;

// The rules shared by listed and packed instances. The kind is checked first because the paint
// check indexes f.kinds with it.
void checkInstance(const SceneryFile& f, const SceneryInstance& s) {
  if (s.kind >= f.kinds.size())
    throw std::runtime_error("the kind must be the index of one of the " + std::to_string(f.kinds.size()) +
                             " kinds");
  if (!(s.scale > 0)) throw std::runtime_error("scale: must be greater than 0");
  if (s.scale > SceneryFile::kMaxScale)
    throw std::runtime_error("scale: at most " + std::to_string(static_cast<int>(SceneryFile::kMaxScale)));
  const size_t paints = f.kinds[s.kind].paints.size();
  if (s.paint >= paints)
    throw std::runtime_error("the paint must be the index of one of its kind's " + std::to_string(paints) +
                             " paints");
  // Listed positions have already passed number(); packed ones have not, and 32-bit millimetres
  // reach past 2,147,000 m either way.
  for (float v : {s.position.x, s.position.y, s.position.z})
    if (std::abs(v) > SceneryFile::kMaxCoordinate)
      throw std::runtime_error("x, y, z: expected numbers within " +
                               std::to_string(static_cast<int>(SceneryFile::kMaxCoordinate)) + " of 0");
}

// Appends to out.instances, after whatever the 'instances' list put there. Empty input is valid
// and adds nothing.
void unpack(const std::vector<uint8_t>& raw, SceneryFile& out) {
  // A remainder means a cut or misaligned record: 40 bytes are two instances and 4 bytes over.
  if (raw.size() % kPackedBytes != 0)
    throw std::runtime_error("expected " + std::to_string(kPackedBytes) + " bytes an instance, found " +
                             std::to_string(raw.size()) + " bytes");
  const size_t n = raw.size() / kPackedBytes;
  // Counts the listed instances too, so the limit is for both forms together.
  if (out.instances.size() + n > SceneryFile::kMaxInstances)
    throw std::runtime_error("at most " + std::to_string(SceneryFile::kMaxInstances) + " instances");
  auto u16 = [&](size_t at) { return static_cast<uint32_t>(raw[at] | raw[at + 1] << 8); };
  // The bytes are joined as unsigned and then read as signed, so FF FF FF FF is -1, or -0.001 m.
  auto i32 = [&](size_t at) {
    return static_cast<int32_t>(static_cast<uint32_t>(raw[at]) | static_cast<uint32_t>(raw[at + 1]) << 8 |
                                static_cast<uint32_t>(raw[at + 2]) << 16 | static_cast<uint32_t>(raw[at + 3]) << 24);
  };
  for (size_t i = 0; i < n; ++i) {
    const size_t at = i * kPackedBytes;
    SceneryInstance s;
    s.kind = raw[at];
    s.paint = raw[at + 1];
    // Low byte first: DC 05 is 0x05DC = 1500, a scale of 1.5. For the yaw, 28 23 is 0x2328 = 9000,
    // or 90 degrees.
    s.scale = static_cast<float>(u16(at + 2)) / 1000.0f;
    s.yaw = static_cast<float>(u16(at + 4)) / 100.0f;
    s.position = {static_cast<float>(i32(at + 6)) / 1000.0f, static_cast<float>(i32(at + 10)) / 1000.0f,
                  static_cast<float>(i32(at + 14)) / 1000.0f};
    // Caught only to add the instance's index; parse() then puts the file name and 'packed' in
    // front.
    try {
      checkInstance(out, s);
    } catch (const std::runtime_error& e) {
      throw std::runtime_error("packed instance " + std::to_string(i) + ": " + e.what());
    }
    out.instances.push_back(s);
  }
}

}  // namespace

// On failure returns nullopt with one message in error; on success error is left as it was.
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
    // Without this key the cell size stays at SceneryFile's default.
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
    if (!j.contains("instances") && !j.contains("packed"))
      throw std::runtime_error("expected 'instances' ([kind, x, y, z, yaw, scale, paint], ...) or 'packed'");
    if (j.contains("instances")) {
      where = "'instances'";
      const json& list = j["instances"];
      if (!list.is_array()) throw std::runtime_error("expected a list of [kind, x, y, z, yaw, scale, paint]");
      // Checked before reserve(), so an overlong list does not get memory set aside for it.
      if (list.size() > kMaxInstances)
        throw std::runtime_error("at most " + std::to_string(kMaxInstances) + " instances");
      out.instances.reserve(list.size());
      for (size_t i = 0; i < list.size(); ++i) {
        const json& e = list[i];
        where = "instance " + std::to_string(i);
        if (!e.is_array() || e.size() != 7)
          throw std::runtime_error("expected [kind, x, y, z, yaw, scale, paint]");
        // Negative numbers and fractions are not unsigned in the JSON library, so they fail here.
        // The upper limits come before the narrowing casts below, where a kind of 65536 or a paint
        // of 256 would wrap to 0.
        if (!e[0].is_number_unsigned() || !e[6].is_number_unsigned() || e[0].get<uint64_t>() > 0xFFFF ||
            e[6].get<uint64_t>() > 0xFF)
          throw std::runtime_error("the kind and the paint must be indices, whole numbers from 0");
        SceneryInstance s;
        s.kind = static_cast<uint16_t>(e[0].get<uint64_t>());
        s.position = {number(e[1], "x"), number(e[2], "y"), number(e[3], "z")};
        s.yaw = number(e[4], "yaw");
        // Read with number(), not positive(): checkInstance() does the test against 0 and the
        // upper limit.
        s.scale = number(e[5], "scale");
        s.paint = static_cast<uint8_t>(e[6].get<uint64_t>());
        checkInstance(out, s);
        out.instances.push_back(s);
      }
    }
    if (j.contains("packed")) {
      where = "'packed'";
      std::vector<uint8_t> raw;
      // The type test comes first because get_ref throws on anything but a string. The reference
      // spares a copy of what can be a long text.
      if (!j["packed"].is_string() || !decodeBase64(j["packed"].get_ref<const std::string&>(), raw))
        throw std::runtime_error("expected the instances as base64 text");
      unpack(raw, out);
    }
  } catch (const std::exception& e) {
    error = name + ": " + (where.empty() ? "" : where + ": ") + e.what();
    return std::nullopt;
  }
  return out;
}

std::optional<SceneryFile> SceneryFile::load(const std::filesystem::path& file, std::string& error) {
  std::string bytes;
  // Any status other than Read ends here, with error handed to readRegularFile for the message;
  // parse() fills it for bad content.
  if (readRegularFile(file, kMaxFileBytes, bytes, error) != ReadStatus::Read) return std::nullopt;
  return parse(bytes, file.string(), error);
}

}  // namespace engine
