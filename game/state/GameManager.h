#pragma once

#include <cstdint>

// The flags through which the gameplay objects tell each other how the current run
// stands. Not a scene object, so it outlives scene loads: the gameplay scene's start
// resets the run flags; the mode flags and FadeProcess carry over.
class GameManager {
 public:
  bool gameover = false;       // the run ended by a crash or by driving into water
  bool win = false;            // the level was completed (last delivery made)
  bool timeover = false;       // the countdown ran out
  int32_t Counter = 0;         // accepted arrivals at the delivery point this level
  bool FadeProcess = false;    // the screen fade has completed its first fade-in
  bool tilt = false;           // steering by tilting the device
  bool steering = false;       // steering with the on-screen wheel
  bool touch = false;          // steering with the left/right touch buttons
  bool carController = false;  // the player drives the car (Player[1]), not the truck

  // Created on first use; lives for the whole process.
  static GameManager& Instance();

  // A scripted session that simulates a fresh start of the application (a new
  // process) calls it; the game itself never does. Restores every field to its
  // initial value.
  static void ResetProcess();
};
