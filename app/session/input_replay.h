#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/input/input_frame.h"

namespace engine {
struct Settings;
}

namespace app {

class Controls;
class Session;

// Turns a script's input frames (its `input` lines) into the session's commands
// the way the window does with the frames it reads from the devices: the same
// controls, with the default key bindings, so a recording replays headless.
// Focus lost lets go of everything held; a new window size changes no input.
class InputReplay {
 public:
  explicit InputReplay(Session& session);
  ~InputReplay();
  InputReplay(const InputReplay&) = delete;
  InputReplay& operator=(const InputReplay&) = delete;

  // One frame's events, then the commands they made, in order (a command the
  // session refuses is one error line, as in the window).
  void play(const engine::InputFrame& frame);

 private:
  Session& session_;
  std::unique_ptr<engine::Settings> settings_;
  std::unique_ptr<Controls> controls_;
  std::vector<std::string> commands_;  // made by the frame being played
};

}  // namespace app
