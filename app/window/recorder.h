#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace engine {
class Store;
}

namespace app {

// Writes what a player did as a script: each input as the command that applied it,
// with `frames N` for the frames run between them, so
// `relayhaul --headless --script FILE` replays the same session. The store's
// entries at the start come first as `prefs set` lines.
class Recorder {
 public:
  // `replayArgs` goes into the header comment: the options the replay needs.
  Recorder(const std::filesystem::path& file, const std::string& replayArgs);
  ~Recorder();
  bool ok() const { return static_cast<bool>(out_); }

  void prefs(const engine::Store& store);
  // `command` was applied after `frame` frames had run.
  void line(const std::string& command, uint64_t frame);
  // The session ended after `frame` frames.
  void finish(uint64_t frame);

 private:
  void framesUpTo(uint64_t frame);
  std::ofstream out_;
  uint64_t written_ = 0;  // frames already covered by `frames` lines
  bool finished_ = false;
};

}  // namespace app
