/*
 * Loads a terrain's heights from a file and answers position queries on them. loadHeightmap()
 * picks the binary or the JSON reader by the file's ending. Both check the grid, the scale and the
 * exact number of samples, turn int16 samples into heights by the scale, and call setHeights() as
 * their last step, so a load that throws leaves the previous heights in place. The height field
 * sits behind a shared pointer: setHeights() swaps in a new one and editField() copies a shared
 * one before a change.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <span>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/files/read_file.h"
#include "engine/objects/game_object.h"
#include "engine/physics/bodies.h"

namespace engine {
namespace {

// Collects 6 bits per character and emits three bytes for every four. "AQI=" has the values 0, 16
// and 8, which give the bytes 1 and 2. Spaces and line breaks are outside the alphabet and throw.
std::vector<uint8_t> decodeBase64(const std::string& text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::vector<uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    // Padding ends the data; what follows it is not looked at.
    if (c == '=') break;
    int v = value(c);
    if (v < 0) throw std::runtime_error("the heights are not valid base64");
    bits = (bits << 6) | static_cast<uint32_t>(v);
    if (++count == 4) {
      out.push_back(static_cast<uint8_t>(bits >> 16));
      out.push_back(static_cast<uint8_t>(bits >> 8));
      out.push_back(static_cast<uint8_t>(bits));
      bits = 0;
      count = 0;
    }
  }
  // A short last group carries spare low bits that are shifted out: two characters hold 12 bits
  // for one byte, three hold 18 bits for two. A single character has 6 bits, too few for a byte,
  // so it throws.
  if (count == 2) {
    out.push_back(static_cast<uint8_t>(bits >> 4));
  } else if (count == 3) {
    out.push_back(static_cast<uint8_t>(bits >> 10));
    out.push_back(static_cast<uint8_t>(bits >> 2));
  } else if (count == 1) {
    throw std::runtime_error("the heights are not valid base64");
  }
  return out;
}

// %g drops trailing zeros, so 0.25 prints as 0.25 where std::to_string would give 0.250000.
std::string shortFloat(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

// Throws when the key is absent or its value has a fraction or exponent form, so 5.0 is refused
// too.
int wholeNumber(const nlohmann::json& j, const char* key) {
  if (!j.contains(key) || !j[key].is_number_integer())
    throw std::runtime_error(std::string("expected a whole number '") + key + "'");
  // Read wide and then range-checked, so 3000000000 gives an error instead of a wrapped int.
  long long v = j[key].get<long long>();
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
    throw std::runtime_error(std::string("'") + key + "' is out of range");
  return static_cast<int>(v);
}

// Also refuses zero and negatives. The test runs on the float, not the parsed double, so 1e-60
// fails because it has become 0.
float finiteNumber(const nlohmann::json& j, const char* key) {
  if (!j.contains(key) || !j[key].is_number())
    throw std::runtime_error(std::string("expected a number '") + key + "'");
  float v = j[key].get<float>();
  if (!std::isfinite(v) || v <= 0)
    throw std::runtime_error(std::string("'") + key + "' must be finite and greater than 0");
  return v;
}

// The 4-byte mark and five 4-byte fields.
constexpr size_t kHeader = 24;
constexpr size_t kMaxSamples =
    static_cast<size_t>(Terrain::kMaxSamplesPerSide) * Terrain::kMaxSamplesPerSide;
// The largest files a heightmap of the largest grid can be, with room for JSON's spaces.
constexpr size_t kMaxBinaryBytes = kHeader + 2 * kMaxSamples;
// Base64 spends 4 characters on 3 bytes: 3000 bytes take 4000 characters.
constexpr size_t kMaxJsonBytes = kMaxBinaryBytes / 3 * 4 + 65536;

// Takes long long so that the uint32 counts of a binary file and the ints of a JSON one both
// arrive unchanged. An empty result means the grid is accepted.
std::string gridProblem(long long columns, long long rows, float spacing) {
  return heightfieldGridProblem(columns, rows, spacing);
}

// Returns a message, or an empty string when the scale is fine. The divisor is the magnitude of
// the lowest int16, so -32768 at the largest scale gives exactly -kMaxHeight.
std::string heightScaleProblem(float scale) {
  // int16 samples times the scale stay within the height limit.
  constexpr float kMaxScale = Terrain::kMaxHeight / 32768;
  if (!std::isfinite(scale) || scale <= 0 || scale > kMaxScale)
    return "heightScale must be above 0 and at most " + shortFloat(kMaxScale);
  return {};
}

// The binary heightmap: "RHHM", then little-endian uint32 version (1), uint32
// columns, uint32 rows, float32 spacing, float32 heightScale, then columns x rows
// int16 samples row by row. Read in one go: the map's start-up cost.
void loadBinaryHeightmap(Terrain& t, const std::string& path) {
  std::string bytes, error;
  if (readRegularFile(path, kMaxBinaryBytes, bytes, error) != ReadStatus::Read)
    throw std::runtime_error(error);
  const std::span<const uint8_t> raw(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  // Must come before the reads at fixed offsets below, the last of which ends at byte 24.
  if (raw.size() < kHeader)
    throw std::runtime_error(path + ": truncated: " + std::to_string(raw.size()) + " bytes, no whole header");
  if (std::memcmp(raw.data(), "RHHM", 4) != 0)
    throw std::runtime_error(path + ": not a heightmap (expected the mark RHHM)");
  // Builds the value from single bytes, so the result does not depend on the machine's byte order
  // or on alignment.
  auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(raw[at]) | static_cast<uint32_t>(raw[at + 1]) << 8 |
           static_cast<uint32_t>(raw[at + 2]) << 16 | static_cast<uint32_t>(raw[at + 3]) << 24;
  };
  auto f32 = [&](size_t at) {
    uint32_t bits = u32(at);
    float v;
    // Copies the bit pattern; a pointer cast would break the aliasing rules.
    std::memcpy(&v, &bits, sizeof v);
    return v;
  };
  if (u32(4) != 1) throw std::runtime_error(path + ": version " + std::to_string(u32(4)) + " is not known (expected 1)");
  const uint32_t c = u32(8), r = u32(12);
  const float s = f32(16), scale = f32(20);
  if (std::string problem = gridProblem(c, r, s); !problem.empty())
    throw std::runtime_error(path + ": " + problem);
  if (std::string problem = heightScaleProblem(scale); !problem.empty())
    throw std::runtime_error(path + ": " + problem);
  const size_t n = static_cast<size_t>(c) * r;
  // The size must match exactly, so extra bytes at the end are refused as well. A 2 x 3 grid needs
  // 24 + 12 = 36 bytes.
  if (raw.size() != kHeader + 2 * n)
    throw std::runtime_error(path + ": expected " + std::to_string(kHeader + 2 * n) + " bytes for " +
                             std::to_string(c) + " x " + std::to_string(r) + " samples, found " +
                             std::to_string(raw.size()) + (raw.size() < kHeader + 2 * n ? " (truncated)" : ""));
  std::vector<float> h(n);
  const uint8_t* p = raw.data() + kHeader;
  for (size_t i = 0; i < n; ++i) {
    // Low byte first, then reinterpreted as signed: FE FF becomes 0xFFFE, which is -2, and a scale
    // of 0.5 makes it a height of -1.
    auto sample = static_cast<int16_t>(static_cast<uint16_t>(p[2 * i] | (p[2 * i + 1] << 8)));
    h[i] = static_cast<float>(sample) * scale;
  }
  t.setHeights(static_cast<int>(c), static_cast<int>(r), s, std::move(h));
}

}  // namespace

// Builds a new field instead of changing the old one, so other holders of the old pointer keep
// what they had. Nothing is checked here: the caller must pass c x r heights.
void Terrain::setHeights(int c, int r, float s, std::vector<float> h) {
  auto field = std::make_shared<Heightfield>();
  field->columns = c;
  field->rows = r;
  field->spacing = s;
  field->heights = std::move(h);
  field_ = std::move(field);
}

// Copy on write: a use count above 1 means someone else holds this field. Use the reference at
// once, since a later setHeights() or editField() may put another field in its place.
Heightfield& Terrain::editField() {
  if (field_.use_count() > 1) field_ = std::make_shared<Heightfield>(*field_);
  return *field_;
}

void Terrain::loadHeightmap(const std::string& path) {
  // The match is case-sensitive, so a name ending in ".BIN" is read as JSON.
  if (path.size() > 4 && path.compare(path.size() - 4, 4, ".bin") == 0) {
    loadBinaryHeightmap(*this, path);
    return;
  }
  std::string text, error;
  if (readRegularFile(path, kMaxJsonBytes, text, error) != ReadStatus::Read)
    throw std::runtime_error(error);
  nlohmann::json j;
  // The library's exceptions do not derive from std::runtime_error, so they are converted here to
  // the type the rest of the loader throws.
  try {
    j = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {  // also a number too large for a double
    throw std::runtime_error(path + ": not valid JSON: " + e.what());
  }
  // The checks inside throw without the path; the handler at the end puts it in front of each
  // message.
  try {
    if (!j.is_object()) throw std::runtime_error("expected an object");
    int c = wholeNumber(j, "columns"), r = wholeNumber(j, "rows");
    float s = finiteNumber(j, "spacing");
    float scale = finiteNumber(j, "heightScale");
    if (std::string problem = gridProblem(c, r, s); !problem.empty()) throw std::runtime_error(problem);
    if (std::string problem = heightScaleProblem(scale); !problem.empty())
      throw std::runtime_error(problem);
    if (!j.contains("heights") || !j["heights"].is_string())
      throw std::runtime_error("expected 'heights' as base64 text");
    std::vector<uint8_t> raw = decodeBase64(j["heights"].get<std::string>());
    const size_t n = static_cast<size_t>(c) * static_cast<size_t>(r);
    // Compares bytes, so an odd byte left over fails as well as a missing sample.
    if (raw.size() != 2 * n)
      throw std::runtime_error("expected " + std::to_string(n) + " samples, found " +
                               std::to_string(raw.size() / 2));
    std::vector<float> h(n);
    for (size_t i = 0; i < n; ++i) {
      auto sample = static_cast<int16_t>(static_cast<uint16_t>(raw[2 * i] | (raw[2 * i + 1] << 8)));
      h[i] = static_cast<float>(sample) * scale;
    }
    setHeights(c, r, s, std::move(h));
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(path + ": " + e.what());
  }
}

// Passes the object's current position, so moving the object moves the terrain without touching
// its samples. Rotation and scale are not passed on.
bool Terrain::contains(float x, float z) const {
  return field_->contains(transform().position(), x, z);
}

// Uses the same origin as contains() but does not call it first.
float Terrain::heightAt(float x, float z) const {
  return field_->heightAt(transform().position(), x, z);
}

}  // namespace engine
