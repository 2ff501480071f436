#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace app {

class Session;
class WindowLoop;
class Autoplay;

// The browser build's front end: the window loop (SDL's canvas, WebGL2, sound, touch,
// keys, controllers) stepped once per browser frame, plus what only the page offers.
// One browser frame:
//
//   commands the page sent (window.relayhaul.command), each as a `--script -` line
//   motion sensors -> `tilt`, while the game is in tilt mode
//   one turn of the window loop (events, engine frame, draw)
//   the save folder written to the browser's storage when it changed; "saved" lines
//
// Every line of the session goes to the page as JSON (the page mirrors them to the
// console with ?jsonl=1), with two kinds of its own: {"kind":"error","command":...,
// "text":...} for a command that cannot run, and {"kind":"screenshot","file":...,
// "png":"data:image/png;base64,..."} after a `screenshot`.
class WebLoop {
 public:
  struct Options {
    std::string scene = "0_MainMenu";
    std::optional<float> dt;  // real time per frame; unset: the time that passed
    bool autoplay = false;
    uint32_t seed = 0;
  };

  // Null, with the reason on the page, when the game cannot start.
  static std::unique_ptr<WebLoop> start(const Options& options);
  ~WebLoop();

  // Queues one command from the page; it runs before the next frame.
  void queue(int id, std::string line);
  // One browser frame. False once the session has ended.
  bool frame();

 private:
  WebLoop() = default;
  void output(const nlohmann::json& line);
  void put(nlohmann::json line);
  void run(int id, const std::string& line);
  void followSensors();
  void reportSaves();

  Options options_;
  std::unique_ptr<WindowLoop> window_;
  std::unique_ptr<Session> session_;
  std::unique_ptr<Autoplay> autoplay_;
  struct Progress;
  std::unique_ptr<Progress> progress_;  // the autoplay's lines
  struct Pending {
    int id;
    std::string line;
  };
  std::deque<Pending> pending_;
  std::vector<std::string>* capture_ = nullptr;  // lines of the command running
  uint64_t frames_ = 0;
  int savesReported_ = 0;
  bool storageOffSaid_ = false;
  bool sensorsStarted_ = false, noSensorSaid_ = false;
  uint64_t sensorsSince_ = 0;  // frame the sensors were started at
  float sentTilt_ = 2;         // outside -1..1: nothing sent yet
  bool ended_ = false;
};

}  // namespace app
