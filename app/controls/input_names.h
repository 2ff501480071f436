#pragma once

#include <cstddef>

#include "engine/input/input_frame.h"

namespace app {

// The words for the platform's input values, as the controls' commands and the
// recorded `input` lines spell them: one spelling, wherever a value is written.
template <class E>
struct InputName {
  E value;
  const char* name;
};

// A mouse command's and every `input` line's ("mouse X Y down", "input touch ID X Y up").
inline constexpr InputName<engine::PointerPhase> kPointerPhases[] = {
    {engine::PointerPhase::Down, "down"},
    {engine::PointerPhase::Move, "move"},
    {engine::PointerPhase::Up, "up"}};
// A touch command's ("touch ID X Y began").
inline constexpr InputName<engine::PointerPhase> kTouchPhases[] = {
    {engine::PointerPhase::Down, "began"},
    {engine::PointerPhase::Move, "moved"},
    {engine::PointerPhase::Up, "ended"}};
inline constexpr InputName<engine::ControllerAxis> kControllerAxes[] = {
    {engine::ControllerAxis::LeftX, "leftx"},
    {engine::ControllerAxis::LeftY, "lefty"},
    {engine::ControllerAxis::TriggerLeft, "triggerleft"},
    {engine::ControllerAxis::TriggerRight, "triggerright"},
    {engine::ControllerAxis::Other, "other"}};
inline constexpr InputName<engine::ControllerButton> kControllerButtons[] = {
    {engine::ControllerButton::A, "a"},
    {engine::ControllerButton::B, "b"},
    {engine::ControllerButton::Start, "start"},
    {engine::ControllerButton::DpadLeft, "left"},
    {engine::ControllerButton::DpadRight, "right"},
    {engine::ControllerButton::DpadUp, "up"},
    {engine::ControllerButton::DpadDown, "down"},
    {engine::ControllerButton::Other, "other"}};

// The name of `value` in `table`; the last row's when no row has it.
template <class E, size_t N>
constexpr const char* nameOf(const InputName<E> (&table)[N], E value) {
  for (const auto& n : table)
    if (n.value == value) return n.name;
  return table[N - 1].name;
}

}  // namespace app
