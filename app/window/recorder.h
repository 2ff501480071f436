#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/files/safe_file.h"
#include "engine/input/input_frame.h"

namespace engine {
class Store;
}

namespace app {

// Writes what a player did as a script: every event of each frame's input as an
// `input` line (see app/session/input_lines.h), with `frames N` for the frames run
// between them, so `relayhaul --headless --script FILE` replays the same input
// through the same controls. The store's
// entries at the start come first as `prefs set` lines.
//
// The file is created new (an existing file, a link or a device there is refused)
// and written a whole line at a time: when a write fails (a full disk) the file ends
// on its last whole line, so it replays up to there, the failure is reported at once
// through `report`, and nothing more is recorded.
class Recorder {
 public:
  using Report = std::function<void(const std::string&)>;
  // `replayArgs` goes into the header comment: the options the replay needs.
  Recorder(const std::filesystem::path& file, const std::string& replayArgs, Report report = nullptr);
  // False when the file could not be created or a write has failed; error() says why.
  bool ok() const { return file_.isOpen() && !file_.failed(); }
  const std::string& error() const { return error_; }

  void prefs(const engine::Store& store);
  // `input` was read after `frame` frames had run.
  void input(const engine::InputFrame& input, uint64_t frame);
  // `command` was applied after `frame` frames had run.
  void line(const std::string& command, uint64_t frame);
  // The session ended after `frame` frames: the file is synced to disk.
  void finish(uint64_t frame);

 private:
  void write(const std::string& text);
  void framesUpTo(uint64_t frame);
  engine::NewFile file_;
  Report report_;
  std::string error_;
  uint64_t written_ = 0;  // frames already covered by `frames` lines
  uint64_t lines_ = 0;    // whole lines in the file
  bool finished_ = false;
};

}  // namespace app
