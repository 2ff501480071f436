#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/session/frame_host.h"
#include "engine/core/engine.h"
#include "engine/input/input_frame.h"

namespace engine {
class VehicleController;
class SimulatedAdNetwork;
}

namespace app {

class InputReplay;

// A script line that cannot be run.
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SessionOptions {
  std::filesystem::path sceneDir;  // empty: the built-in default
  // Where the store lives; empty keeps it in memory (tests).
  std::optional<std::filesystem::path> dataDir;
  std::string startScene = "0_MainMenu";
  float dt = 1.0f / 60.0f;
  uint64_t maxFrames = 0;  // 0: no limit
  uint32_t seed = 0;
  // Reachability at start; unset reads it from the machine's interfaces.
  std::optional<engine::Reachability> network;
  // How many of the latest output lines lines() and linesOf() keep: 0 keeps none (a
  // run of any length holds flat memory), SIZE_MAX every one (tests).
  size_t keepLines = 0;
};

// One headless run of the game driven by script commands, between frames. Every
// log line, event and dump becomes a JSON object handed to the output (with
// "frame", "time" and "realtime").
//
//   Session s(options);              // start scene loaded, its Awake run
//   s.command("prefs set levelConditions int 3");
//   s.command("wait 1");             // 60 frames at 1/60 s
//   nlohmann::json st = s.dump("TimerBg");
class Session {
 public:
  using Output = std::function<void(const nlohmann::json&)>;

  // Throws engine::SceneError when the start scene cannot be loaded.
  explicit Session(SessionOptions options, Output output = nullptr);
  ~Session();

  // Runs one script line (comments and blank lines do nothing). Throws ScriptError.
  void command(std::string_view line);
  // Runs a whole script; returns the exit code (0, or 2 for a bad line, with the
  // message naming the line on `errors`).
  int runScript(std::istream& script, std::ostream& errors);

  void frames(uint64_t n);
  // One frame of `realDelta` seconds (the window loop's real time); frames() and
  // wait() use the options' dt.
  void frame(float realDelta);
  // The host wraps every frame from now on; null goes back to bare frames. A
  // headless run has none, so `screenshot` fails there unless one is set.
  void setHost(FrameHost* host) { host_ = host; }
  // The vehicle that held inputs go to: the one the camera follows, else the first
  // (the engine's look-up).
  engine::VehicleController* drivenVehicle() const;
  // Throws ScriptError unless `seconds` is finite, not negative and a number of frames
  // that fits.
  void wait(double seconds);
  // The state as a JSON object; `selector` narrows "objects" to one object.
  nlohmann::json dump(std::string_view selector = "") const;
  // An object by selector: exact name, "Parent/Child" path, or "@Type". Null when none.
  engine::GameObject* select(std::string_view selector) const;

  // Adds to every state dump what only the front end knows (a window run's 2D layer
  // adds each drawn object's screen rectangle).
  void setDumpExtension(std::function<void(nlohmann::json&)> extend) {
    dumpExtension_ = std::move(extend);
  }

  bool ended() const;
  engine::Engine& engine() { return *engine_; }
  // The latest lines produced, as many as SessionOptions::keepLines (the output sees
  // each as it comes).
  const std::vector<nlohmann::json>& lines() const { return lines_; }
  // Lines of one kind ("log", "event", "ads", "state").
  std::vector<nlohmann::json> linesOf(std::string_view kind) const;

  // One script command. A line whose word count (the name included) is outside
  // [minWords, maxWords] is refused with "usage: " and the usage text. A new command
  // is one row of the table in session_commands.cpp.
  struct Command {
    std::string_view name;
    std::string_view usage;
    size_t minWords, maxWords;
    void (*run)(Session& session, const std::vector<std::string>& words);
  };
  static std::span<const Command> commands();

 private:
  // The frame of `input` lines read so far goes to the game as the window's input
  // would: before the next other line or frame.
  void deliverInput();
  void put(nlohmann::json line);
  void step();
  engine::Collider& colliderOf(engine::GameObject& object, std::string_view selector) const;
  engine::GameObject& require(std::string_view selector) const;

  SessionOptions options_;
  Output output_;
  // The store reports to this log, which outlives it; lines go on to the engine's.
  engine::Log storeLog_;
  std::unique_ptr<engine::SimulatedAdNetwork> ads_;  // the simulated ad network; outlives the engine
  std::unique_ptr<engine::Engine> engine_;
  std::vector<nlohmann::json> lines_;
  bool quit_ = false;
  FrameHost* host_ = nullptr;
  std::function<void(nlohmann::json&)> dumpExtension_;
  engine::InputFrame input_, playing_;  // `input` lines not yet delivered; being delivered
  std::unique_ptr<InputReplay> replay_;   // made by the first `input` line
};

// The folder the scene files are read from when none is given: next to the
// executable, else the source tree's.
std::filesystem::path defaultSceneDir();
// $XDG_DATA_HOME/relayhaul, or ~/.local/share/relayhaul.
std::filesystem::path defaultDataDir();

}  // namespace app
