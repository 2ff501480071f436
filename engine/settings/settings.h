#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace engine {

class Log;

// A player action and the keys bound to it, by their SDL key names ("W", "Up",
// "Space", "Escape", "F11"); the window resolves the names.
struct KeyBinding {
  std::string action;
  std::vector<std::string> keys;
  friend bool operator==(const KeyBinding&, const KeyBinding&) = default;
};

// What a player sets once and keeps: window, frame rate, volumes, keys. Each field
// says its default and unit.
struct Settings {
  int windowWidth = 1280;  // pixels, windowed
  int windowHeight = 720;
  bool fullscreen = false;
  int frameRateCap = 60;       // frames per second; 0 runs uncapped
  float masterVolume = 1.0f;   // 0..1
  float musicVolume = 0.7f;    // 0..1, times the master volume
  float effectsVolume = 1.0f;  // 0..1, times the master volume
  // Smooth edges and the world's detail: "high" draws the sun's shadows and all the
  // scenery, "low" neither and never smooths, for slow machines. Smoothing starts
  // off: on a CPU rasteriser it costs 40 % of the frame rate (the player turns it on).
  bool antialiasing = false;
  // Whether the file named `antialiasing`; if not, the renderer picks (on where it is cheap).
  bool antialiasingChosen = false;
  std::string graphics = "high";  // one of kGraphicsLevels
  // Whether the file named `graphics`; if not, the renderer picks ("low" where "high"
  // is too slow to play).
  bool graphicsChosen = false;
  static constexpr const char* kGraphicsLevels[] = {"high", "low"};
  // Actions: throttle, reverse, left, right, brake, back, pause, fullscreen.
  std::vector<KeyBinding> keys = defaultKeys();

  static std::vector<KeyBinding> defaultKeys();
  // The keys bound to an action; empty when it has none.
  const std::vector<std::string>& keysFor(const std::string& action) const;
};

// The settings file, $XDG_CONFIG_HOME/relayhaul/settings.json (or
// ~/.config/relayhaul/settings.json):
//
//   {"windowWidth": 1280, "windowHeight": 720, "fullscreen": false,
//    "frameRateCap": 60, "masterVolume": 1, "musicVolume": 0.7, "effectsVolume": 1,
//    "antialiasing": false, "graphics": "high", "keys": {"throttle": ["W", "Up"], ...}}
//
// A missing file gives the defaults and is written on the first change. A value that
// is wrong gives one error line naming the key and its default, and the rest are
// kept; a file that is not JSON at all gives one error line. A file with a problem
// is never written over: changes in that run stay in memory (the error line says so).
class SettingsFile {
 public:
  // Far above what the settings need (about 500 bytes): a larger file, or one that is
  // not a regular file (a pipe would block the start), is reported and left alone.
  static constexpr size_t kMaxFileBytes = 64 * 1024;
  static constexpr size_t kMaxKeysPerAction = 8;
  static constexpr size_t kMaxKeyNameBytes = 32;  // SDL's key names are shorter

  static SettingsFile load(const std::filesystem::path& file, Log& log);

  Settings& values() { return values_; }
  const Settings& values() const { return values_; }
  const std::filesystem::path& path() const { return path_; }
  // False when the file as read had a problem (then save() leaves it alone).
  bool writable() const { return writable_; }

  // Writes the values whole, or not at all (engine/files/safe_file.h), in a folder
  // made for the player alone (0700). Returns false, and logs one line, when the file
  // may not or cannot be written (it is a link, a folder or a device, for one).
  bool save(Log& log);

 private:
  std::filesystem::path path_;
  Settings values_;
  bool writable_ = true;
};

std::filesystem::path defaultSettingsPath();

}  // namespace engine
