#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/objects/object_ref.h"
#include "engine/roads/road_network.h"
#include "game/autopilot/Autopilot.h"

namespace engine {
class Engine;
}
class GamePlayScript;

namespace app {

// The game playing itself: from the main menu through the privacy consent and the
// level selection into every unlocked level in turn (each win unlocks the next),
// driving every leg with the autopilot. Started in the gameplay scene, it plays
// the stored level only. Call step() once per frame, before the frame runs; it
// works on the engine alone, so a window loop can call it as a headless one does.
class Autoplay {
 public:
  struct LevelResult {
    int level = 0;
    std::string outcome = "unfinished";  // completed, game over, time over, stuck
    int legs = 0, legsDone = 0;
    float limit = 0, used = 0;  // s of the countdown
  };

  // Drives along the roads the gameplay scene loaded (its assets).
  Autoplay(engine::Engine& engine, std::ostream& progress);
  // Drives along `roads` whatever the scene loaded (tests of other maps).
  Autoplay(engine::Engine& engine, engine::RoadNetwork roads, std::ostream& progress);
  ~Autoplay();
  Autoplay(const Autoplay&) = delete;
  Autoplay& operator=(const Autoplay&) = delete;

  void step();
  bool done() const { return done_; }
  // 0 when every level started was completed; 1 otherwise.
  int exitCode() const;
  const std::vector<LevelResult>& results() const { return results_; }
  void printSummary(std::ostream& out) const;

 private:
  void menu();
  void levels();
  void gameplay();
  void finishLevel(const std::string& outcome);
  double now() const;

  engine::Engine& engine_;
  engine::ComponentRef<GamePlayScript> script_;  // of the gameplay scene loaded
  // Made from the scene's roads when a gameplay scene first comes.
  std::optional<game::autopilot::Autopilot> pilot_;
  std::ostream& progress_;
  std::vector<LevelResult> results_;
  std::string scene_;
  double sceneSince_ = 0;  // real time the current scene was first seen
  uint64_t sceneFrame_ = 0;
  bool acted_ = false;     // the current scene's button has been pressed
  bool onlyStored_ = false;
  bool playing_ = false;   // a level's result is open in results_
  int lastCounter_ = 0;
  double endedAt_ = -1;
  bool done_ = false;
  // Why it stopped before playing on (a scene that never came), and the engine's
  // last error line: what the summary says when a run fails.
  void stop(const std::string& why);
  std::string stopped_, lastError_;
  int logSink_ = 0;
};

}  // namespace app

namespace app {
struct SessionOptions;
// `relayhaul --autoplay`: plays headless until every unlocked level has been
// played (or the stored one, started in the gameplay scene), printing a line per
// leg and a summary on `out`. Returns the exit code: 0 when every level was
// completed, 1 otherwise (or when the roads cannot be read).
int playHeadless(SessionOptions options, std::ostream& out);

class Session;
class WindowLoop;
// `relayhaul --autoplay` with a window: the same play, visible, at the window's pace.
int playInWindow(Session& session, WindowLoop& window, std::ostream& out);
}  // namespace app
