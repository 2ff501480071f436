/*
 * Loads a map's roads from a JSON file and finds one by its level and leg. load treats the file as
 * untrusted input: it checks type, range and count before storing a value, keeps running totals of
 * points and length over all roads, and gives up on the whole file at the first error, so a caller
 * never gets half a network. Optional fields that are absent keep the defaults in Road.
 */
#include "engine/roads/road_network.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/files/read_file.h"

namespace engine {

std::optional<RoadNetwork> RoadNetwork::load(const std::filesystem::path& file, std::string& error) {
  std::string text;
  if (readRegularFile(file, kMaxFileBytes, text, error) != ReadStatus::Read) return std::nullopt;
  // With exceptions turned off, malformed JSON comes back as a discarded value, caught by the
  // first test below.
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  text = {};
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("roads") || !doc["roads"].is_array()) {
    error = file.string() + ": expected an object with a 'roads' list";
    return std::nullopt;
  }
  if (doc["roads"].size() > kMaxRoads) {
    error = file.string() + ": " + std::to_string(doc["roads"].size()) + " roads; a map may have at most " +
            std::to_string(kMaxRoads);
    return std::nullopt;
  }
  RoadNetwork net;
  size_t points = 0;
  double length = 0;  // m, along x and z
  for (size_t i = 0; i < doc["roads"].size(); ++i) {
    const auto& j = doc["roads"][i];
    // Names the road by its index until its name, if it has one, is known; the error messages
    // below start with it.
    std::string where = file.string() + ": road " + std::to_string(i);
    if (!j.is_object()) {
      error = where + ": expected an object";
      return std::nullopt;
    }
    Road r;
    if (j.contains("name") && j["name"].is_string()) {
      r.name = j["name"].get<std::string>();
      where = file.string() + ": road '" + r.name + "'";
    }
    // Reads an optional whole number: a missing key is fine and leaves out alone, while 1.5 or a
    // string fails. The range is checked in long long, before narrowing to int could change the
    // value.
    auto whole = [&](const char* key, int& out) {
      if (!j.contains(key)) return true;
      if (!j[key].is_number_integer()) return false;
      auto v = j[key].get<long long>();
      if (v < 0 || v > 1000) return false;
      out = static_cast<int>(v);
      return true;
    };
    if (!whole("level", r.level) || !whole("leg", r.leg)) {
      error = where + ": 'level' and 'leg' are whole numbers 0..1000";
      return std::nullopt;
    }
    if (j.contains("width")) {
      if (!j["width"].is_number() || !(j["width"].get<double>() > 0 && j["width"].get<double>() <= kMaxWidth)) {
        error = where + ", field 'width': expected metres above 0, at most 100";
        return std::nullopt;
      }
      r.width = j["width"].get<float>();
    }
    // A surface or vehicle that is not a string is passed over and the default stays, whereas a
    // wrong type for yard below is an error.
    if (j.contains("surface") && j["surface"].is_string()) r.surface = j["surface"].get<std::string>();
    if (j.contains("vehicle") && j["vehicle"].is_string()) r.vehicle = j["vehicle"].get<std::string>();
    if (j.contains("yard")) {
      if (!j["yard"].is_boolean()) {
        error = where + ", field 'yard': expected true or false";
        return std::nullopt;
      }
      r.yard = j["yard"].get<bool>();
    }
    if (!j.contains("points") || !j["points"].is_array() || j["points"].size() < 2) {
      error = where + ", field 'points': expected at least two [x, y, z] points";
      return std::nullopt;
    }
    const size_t count = j["points"].size();
    // Tested before the reserve, so an oversized list costs no further memory. The total counts
    // the roads already read plus this one.
    if (count > kMaxPointsPerRoad || points + count > kMaxPoints) {
      error = where + ", field 'points': " +
              (count > kMaxPointsPerRoad
                   ? std::to_string(count) + " points; a road may have at most " +
                         std::to_string(kMaxPointsPerRoad)
                   : "more than " + std::to_string(kMaxPoints) + " points in all roads together");
      return std::nullopt;
    }
    points += count;
    r.points.reserve(count);
    for (const auto& p : j["points"]) {
      if (!p.is_array() || p.size() != 3 || !p[0].is_number() || !p[1].is_number() || !p[2].is_number()) {
        error = where + ", field 'points': each point is [x, y, z]";
        return std::nullopt;
      }
      Vec3 v{p[0].get<float>(), p[1].get<float>(), p[2].get<float>()};
      // Infinity fails the comparison as well.
      auto inside = [](float c) { return std::abs(c) <= kMaxCoordinate; };  // false for NaN
      if (!inside(v.x) || !inside(v.y) || !inside(v.z)) {
        error = where + ", field 'points': a coordinate is not a number within 1000 km of the origin";
        return std::nullopt;
      }
      // Measured on the ground plane, climbs left out: from [0, 0, 0] to [3, 5, 4] adds 5. A
      // road's first point adds nothing, so gaps between roads do not count.
      if (!r.points.empty()) length += std::hypot(v.x - r.points.back().x, v.z - r.points.back().z);
      if (length > kMaxLength) {
        error = where + ", field 'points': the roads are longer than the limit of 1000 km together";
        return std::nullopt;
      }
      r.points.push_back(v);
    }
    net.roads.push_back(std::move(r));
  }
  return net;
}

std::filesystem::path RoadNetwork::fileFor(const std::filesystem::path& sceneDir,
                                           const std::string& sceneName) {
  return sceneDir / ("roads_" + sceneName + ".json");
}

const Road* RoadNetwork::find(int level, int leg) const {
  // The first match in file order wins, so a later road with the same level and leg is not found.
  // Roads that give neither number sit at 0, 0. The pointer goes into roads and holds only until
  // that vector is changed or destroyed.
  for (const Road& r : roads)
    if (r.level == level && r.leg == leg) return &r;
  return nullptr;
}

}  // namespace engine
