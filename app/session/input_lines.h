#pragma once

#include <string>
#include <vector>

#include "engine/input/input_frame.h"

namespace app {

// One input event as the words of a script line, and back; what a recording writes
// for every event of every frame, so its replay gets the very input the player gave.
//   input key NAME down|up [alt]         NAME with %20 for a space ("Left%20Shift")
//   input pointer X Y down|move|up       window pixels
//   input touch ID X Y down|move|up
//   input tilt G
//   input axis leftx|lefty|triggerleft|triggerright|other VALUE
//   input button a|b|start|left|right|up|down|other down|up
//   input controller added NAME | input controller removed
//   input focus on|off
//   input resized W H
//   input quit
// The events of one frame are the run of `input` lines between two other lines.
std::string inputLine(const engine::InputEvent& event);
// `words` is a whole `input` line, split at blanks. Throws ScriptError naming what is wrong.
engine::InputEvent parseInputLine(const std::vector<std::string>& words);

}  // namespace app
