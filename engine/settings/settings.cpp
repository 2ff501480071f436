/*
 * Reads the player's settings from a JSON file over a set of defaults and writes them back. Three
 * tables tie JSON names to members of Settings, and both load() and save() walk them; graphics and
 * the key bindings are handled by hand. load() starts from the defaults and replaces only values
 * that pass their check, so it returns usable settings whatever the file holds. A problem is
 * logged and clears writable_, which makes save() refuse for the rest of that object's life.
 */
#include "engine/settings/settings.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "engine/files/read_file.h"
#include "engine/files/safe_file.h"
#include "engine/log/log.h"

namespace engine {
namespace {

using nlohmann::json;

// The numeric and flag fields, as data: name, where the value lives, its range.
struct IntField {
  const char* name;
  // A pointer to a member, not to a value: `v.*f.field` applies the same row to the loaded
  // settings, to the defaults and to the values being saved.
  int Settings::*field;
  // Both ends are allowed.
  int lo, hi;
};
struct FloatField {
  const char* name;
  float Settings::*field;
  float lo, hi;
};
struct BoolField {
  const char* name;
  bool Settings::*field;
};
// A row added to one of these tables is both loaded and saved with no further code.
constexpr BoolField kBools[] = {
    {"fullscreen", &Settings::fullscreen},
    {"antialiasing", &Settings::antialiasing},
};
constexpr IntField kInts[] = {
    // Up to an 8K display; the window is opened no larger than the display anyway.
    {"windowWidth", &Settings::windowWidth, 320, 7680},
    {"windowHeight", &Settings::windowHeight, 200, 4320},
    {"frameRateCap", &Settings::frameRateCap, 0, 1000},
};
// load() words its error as "from 0 to 1" for this whole table, so a row with another range needs
// that message changed too.
constexpr FloatField kFloats[] = {
    {"masterVolume", &Settings::masterVolume, 0, 1},
    {"musicVolume", &Settings::musicVolume, 0, 1},
    {"effectsVolume", &Settings::effectsVolume, 0, 1},
};

// %g keeps six significant digits and drops trailing zeros, so 0.7f shows as 0.7 and 1.0f as 1.
std::string shortNumber(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", static_cast<double>(v));
  return b;
}

// Shows keys as they would stand in the file, such as ["W","Up"].
std::string show(const std::vector<std::string>& keys) { return json(keys).dump(); }

}  // namespace

// Also the list of actions that exist: load() changes bindings found here and reports any other
// action name.
std::vector<KeyBinding> Settings::defaultKeys() {
  return {{"throttle", {"W", "Up"}}, {"reverse", {"S", "Down"}}, {"left", {"A", "Left"}},
          {"right", {"D", "Right"}}, {"brake", {"Space"}},       {"back", {"Escape"}},
          {"pause", {"P"}},          {"fullscreen", {"F11"}}};
}

const std::vector<std::string>& Settings::keysFor(const std::string& action) const {
  // Static, so the reference returned for an unknown action stays valid after the call.
  static const std::vector<std::string> none;
  for (const auto& b : keys)
    if (b.action == action) return b.keys;
  return none;
}

SettingsFile SettingsFile::load(const std::filesystem::path& file, Log& log) {
  SettingsFile s;
  s.path_ = file;
  std::string text, error;
  switch (readRegularFile(file, kMaxFileBytes, text, error)) {
    case ReadStatus::Missing:
      return s;  // no file yet: the defaults, written on the first change
    case ReadStatus::Refused:
      log.error(error + "; using the default settings and leaving it as it is (changes this run are not saved)");
      s.writable_ = false;
      return s;
    case ReadStatus::Read:
      break;
  }
  // The last argument turns exceptions off; broken text gives a discarded value, tested below.
  json j = json::parse(text, nullptr, false);
  const std::string where = file.string() + ": ";
  if (j.is_discarded() || !j.is_object()) {
    log.error(where +
              "not a JSON object; using the default settings and leaving the file "
              "as it is (changes this run are not saved)");
    s.writable_ = false;
    return s;
  }
  Settings& v = s.values_;
  const Settings defaults;
  // Reports and blocks saving, but assigns nothing: the value still holds its default because the
  // caller did not store the bad one.
  auto bad = [&](const std::string& key, const std::string& fallback, const std::string& why) {
    log.error(where + "'" + key + "' " + why + "; using the default " + fallback +
              " (the file is left as it is; changes this run are not saved)");
    s.writable_ = false;
  };
  for (const IntField& f : kInts) {
    if (!j.contains(f.name)) continue;
    const json& x = j[f.name];
    // The range is tested as long long before narrowing, so 99999999999 is refused and not cut
    // down to some int. A value such as 60.0 is not an integer to the JSON library and is refused
    // too.
    if (x.is_number_integer() && x.get<long long>() >= f.lo && x.get<long long>() <= f.hi)
      v.*f.field = x.get<int>();
    else
      bad(f.name, std::to_string(defaults.*f.field),
          "must be a whole number from " + std::to_string(f.lo) + " to " + std::to_string(f.hi));
  }
  for (const FloatField& f : kFloats) {
    if (!j.contains(f.name)) continue;
    const json& x = j[f.name];
    // is_number() must come first, since get<double>() throws on a string or a list.
    if (x.is_number() && std::isfinite(x.get<double>()) && x.get<double>() >= f.lo &&
        x.get<double>() <= f.hi)
      v.*f.field = x.get<float>();
    else
      bad(f.name, shortNumber(defaults.*f.field), "must be a number from 0 to 1");
  }
  // Set only for a valid boolean, so a wrong value still leaves the choice to the renderer.
  v.antialiasingChosen = j.contains("antialiasing") && j["antialiasing"].is_boolean();
  for (const BoolField& f : kBools) {
    if (!j.contains(f.name)) continue;
    if (j[f.name].is_boolean())
      v.*f.field = j[f.name].get<bool>();
    else
      bad(f.name, defaults.*f.field ? "true" : "false", "must be true or false");
  }
  if (j.contains("graphics")) {
    const json& g = j["graphics"];
    bool known = false;
    for (const char* level : Settings::kGraphicsLevels)
      if (g.is_string() && g.get<std::string>() == level) known = true;
    if (known) {
      v.graphics = g.get<std::string>();
      v.graphicsChosen = true;
    } else
      bad("graphics", "\"" + defaults.graphics + "\"", "must be \"high\" or \"low\"");
  }
  if (j.contains("keys")) {
    const json& k = j["keys"];
    if (!k.is_object()) {
      bad("keys", "bindings", "must be an object of action: [key names]");
    } else {
      // Bindings start as the defaults, so an action the file leaves out keeps its keys.
      for (auto it = k.begin(); it != k.end(); ++it) {
        KeyBinding* binding = nullptr;
        for (auto& b : v.keys)
          if (b.action == it.key()) binding = &b;
        if (!binding) {
          bad("keys." + it.key(), "(none)", "is not an action");
          continue;
        }
        // An empty list is refused, so an action cannot lose all its keys this way. `ok` stays
        // false once a test fails, and the && then skips the string reads, which would throw on
        // other types.
        bool ok = it->is_array() && !it->empty() && it->size() <= kMaxKeysPerAction;
        for (const auto& name : *it)
          ok = ok && name.is_string() && !name.get<std::string>().empty() &&
               name.get<std::string>().size() <= kMaxKeyNameBytes;
        if (ok)
          binding->keys = it->get<std::vector<std::string>>();
        else
          bad("keys." + it.key(), show(binding->keys),
              "must be a list of 1 to " + std::to_string(kMaxKeysPerAction) + " key names of at most " +
                  std::to_string(kMaxKeyNameBytes) + " characters");
      }
    }
  }
  return s;
}

bool SettingsFile::save(Log& log) {
  // Silent, because load() has already logged why.
  if (!writable_) return false;
  json keys = json::object();
  for (const auto& b : values_.keys) keys[b.action] = b.keys;
  json j = {{"graphics", values_.graphics}, {"keys", keys}};
  for (const BoolField& f : kBools) j[f.name] = values_.*f.field;
  for (const IntField& f : kInts) j[f.name] = values_.*f.field;
  for (const FloatField& f : kFloats) j[f.name] = values_.*f.field;
  std::string error;
  // The folder comes first, and the file is tried only if that worked; either failure leaves its
  // reason in `error`. Mode 0600 lets only the owner read and write.
  if (!makePrivateFolder(path_.parent_path(), error) ||
      !replaceFile(path_, j.dump(2) + "\n", error, 0600)) {
    log.error(error + "; the settings stay as they are this run");
    return false;
  }
  return true;
}

// An environment variable that is set but empty counts as unset. With neither available, the path
// is relative to the working directory.
std::filesystem::path defaultSettingsPath() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
    return std::filesystem::path(xdg) / "relayhaul" / "settings.json";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".config/relayhaul/settings.json";
  return ".relayhaul/settings.json";
}

}  // namespace engine
