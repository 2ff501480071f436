#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/input/input_frame.h"

union SDL_Event;
struct _SDL_GameController;
struct _SDL_Sensor;

namespace engine {

class SdlWindow;

// Every device event SDL reports, turned into the engine's typed input: keys by the
// keyboard's own names, the mouse and fingers in the window's drawable pixels,
// controllers opened as they are plugged in (and closed as they go), the
// accelerometer as tilt, and the window's focus, size and close. Nothing of SDL
// leaves this file pair.
//
//   SdlInput input;
//   each frame:  frame.clear(); input.poll(window, frame);  // then read frame.events
class SdlInput {
 public:
  SdlInput();
  ~SdlInput();
  SdlInput(const SdlInput&) = delete;
  SdlInput& operator=(const SdlInput&) = delete;

  // Appends every event waiting to `frame`.
  void poll(const SdlWindow& window, InputFrame& frame);
  // Sleeps until an event comes or `milliseconds` pass (while the window is away).
  void wait(int milliseconds);
  int controllers() const { return static_cast<int>(pads_.size()); }

  // The keyboard's own spelling of a key name given in any case ("left shift" ->
  // "Left Shift"); empty when no key has that name.
  static std::string keyName(std::string_view name);

  // Where pointer events land: the drawable's size in pixels, and the window's in
  // the points SDL reports the mouse in. They differ on HiDPI screens.
  struct Surface {
    int drawableWidth = 0, drawableHeight = 0, windowWidth = 0, windowHeight = 0;
  };
  // One event (poll() calls it; tests hand it events of their own).
  void translate(const SDL_Event& event, const Surface& surface, InputFrame& frame);

 private:
  struct Pad {
    _SDL_GameController* controller;
    int32_t instance;
  };
  std::vector<Pad> pads_;
  _SDL_Sensor* accel_ = nullptr;
  std::vector<std::pair<int64_t, int>> fingers_;  // SDL finger id -> our small id
  int nextFinger_ = 0;
};

}  // namespace engine
