#pragma once

#include "engine/objects/component.h"
#include "engine/objects/object_ref.h"
#include "engine/routines/routine.h"

// The full-screen fade between two delivery legs. A fade-out of 0.1 opacity steps
// (one every 0.07 s), a 0.3 s hold, then a fade-in of 0.1 steps (one every 0.15 s);
// all on game time, so a frozen game holds the fade where it is. From 0 and 1:
//
//   0.00 s        image shown, countdown halted, audio paused
//   0.07-0.70 s   opacity 0.1 ... 1.0
//   0.70-1.15 s   covered (hold, then the first fade-in wait)
//   1.15-2.50 s   opacity 0.9 ... just below 0
//   2.50 s        image hidden, countdown and audio back
//
// Each step is its own routine that starts the next, so a fade has no handle; it
// ends only with the objects running it.
class fade_script : public engine::Component {
 public:
  static constexpr const char* kTypeName = "fade_script";

  float tranparancy = 0;     // opacity the fade-out has reached; the caller resets it to 0
  float tranparancy1 = 1.0f; // opacity the fade-in has reached; the caller resets it to 1
  engine::ObjectRef fadeImg;         // full-screen UIImage object, inactive between fades
  engine::ObjectRef gamePlayScript;  // the object carrying GamePlayScript

  // One fade-out step; the last one holds and goes on to fadeIn.
  engine::Routine fadeOut();
  // One fade-in step; the last one ends the fade.
  engine::Routine fadeIn();

 private:
  static constexpr float kStep = 0.1f;           // opacity per step
  static constexpr float kOutStepSeconds = 0.07f;
  static constexpr float kHoldSeconds = 0.3f;
  static constexpr float kInStepSeconds = 0.15f;

  void setCountdownHalted(bool halted);
};
