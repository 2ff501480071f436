#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// What a player did between two frames, as the platform layer read it from the
// devices, in the order it happened. Plain data with no device library behind it:
// the front end turns it into the game's input (bindings, held axes, the pointer)
// and a recording writes what that made as script lines.
enum class InputKind : uint8_t {
  Key,                // name (the keyboard's own name: "W", "Left Shift"), down, alt held
  Pointer,            // the mouse's primary button or its motion: x, y, phase
  Touch,              // id (small, from 0, per finger down), x, y, phase
  Tilt,               // value: sideways acceleration of the device, in g
  ControllerAxis,     // axis, value -1..1 (triggers 0..1), no dead zone applied
  ControllerButton,   // button, down
  ControllerAdded,    // name of the controller
  ControllerRemoved,  // every controller axis is back at rest
  Focus,              // down: the window has the player again; false: lost, minimised or hidden
  Resized,            // x, y: the window's new size, in the points the desktop counts
  Quit,               // the window was closed
};

// Pointers and touches alike: pressed (touch began), moved, released (ended).
enum class PointerPhase : uint8_t { Down, Move, Up };
enum class ControllerAxis : uint8_t { LeftX, LeftY, TriggerLeft, TriggerRight, Other };
enum class ControllerButton : uint8_t { A, B, Start, DpadLeft, DpadRight, DpadUp, DpadDown, Other };

// Positions are drawable pixels of the window, origin top left (what the screens are
// laid out in), whatever the desktop's scale.
struct InputEvent {
  InputKind kind = InputKind::Key;
  bool down = false;
  bool alt = false;
  PointerPhase phase = PointerPhase::Down;
  ControllerAxis axis = ControllerAxis::Other;
  ControllerButton button = ControllerButton::Other;
  int id = 0;
  int x = 0, y = 0;
  float value = 0;
  std::string name;  // key and controller names are short: kept inline, no allocation
};

// Reused frame after frame: clear() keeps its room.
struct InputFrame {
  std::vector<InputEvent> events;

  void clear() { events.clear(); }
  InputEvent& add(InputKind kind) {
    InputEvent& e = events.emplace_back();
    e.kind = kind;
    return e;
  }
};

}  // namespace engine
