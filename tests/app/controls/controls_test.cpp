// The platform's typed input as the session's commands, without any device.
#include "app/controls/controls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/log/log.h"
#include "engine/settings/settings.h"

namespace {

using engine::InputEvent;
using engine::InputKind;

// Members are built in declaration order, so settings, log and sent must stay above controls,
// which uses the first two and whose callback appends to the third. That callback holds `this`, so
// a Fixture must not be copied or moved.
struct Fixture {
  engine::Settings settings;
  engine::Log log;
  std::vector<std::string> sent;
  app::Controls controls{settings, log, [this](const std::string& c) { sent.push_back(c); },
                         [](std::string_view n) { return std::string(n); }};

  // Starts from a fresh event each time; `set` fills in just the fields the case needs.
  void give(InputKind kind, auto&& set) {
    InputEvent e;
    e.kind = kind;
    set(e);
    controls.handle(e);
  }
};

// Three presses give four commands, because the left pad button both steers and moves the
// highlight. No button is released, so no "up" is expected.
TEST(Controls, ControllerButtonsAreTheBackKeyTheSteeringAndTheHighlight) {
  Fixture f;
  f.give(InputKind::ControllerButton, [](InputEvent& e) {
    e.button = engine::ControllerButton::B;
    e.down = true;
  });
  f.give(InputKind::ControllerButton, [](InputEvent& e) {
    e.button = engine::ControllerButton::DpadLeft;
    e.down = true;
  });
  f.give(InputKind::ControllerButton, [](InputEvent& e) {
    e.button = engine::ControllerButton::A;
    e.down = true;
  });
  EXPECT_EQ(f.sent, (std::vector<std::string>{"key escape down", "key left down", "focus left",
                                              "focus press"}));
}

TEST(Controls, APhonesBackButtonIsTheBackKey) {
  Fixture f;
  for (bool down : {true, false})
    f.give(InputKind::Key, [&](InputEvent& e) {
      e.name = "AC Back";
      e.down = down;
    });
  EXPECT_EQ(f.sent, (std::vector<std::string>{"key escape down", "key escape up"}));
}

// Focus lost lets go of a finger; its release arriving later must not tap again.
TEST(Controls, AFingerLetGoOfWhileAwayEndsOnce) {
  Fixture f;
  auto finger = [&](engine::PointerPhase phase) {
    f.give(InputKind::Touch, [&](InputEvent& e) {
      e.id = 0, e.x = 10, e.y = 20;
      e.phase = phase;
    });
  };
  finger(engine::PointerPhase::Down);
  f.controls.releaseAll();
  finger(engine::PointerPhase::Move);
  finger(engine::PointerPhase::Up);
  // The end comes from releaseAll, at 0 0 and not at the finger's last place; the later move and
  // release add nothing.
  EXPECT_EQ(f.sent, (std::vector<std::string>{"touch 0 10 20 began", "touch 0 0 0 ended"}));
}

}  // namespace
