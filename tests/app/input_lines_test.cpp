// Input frames as script lines: every event reads back as itself, a bad line is
// refused naming what is wrong, and a headless session plays the lines through the
// window's controls.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/session/input_lines.h"
#include "app/session/session.h"
#include "support/session_fixture.h"

namespace {

using engine::InputEvent;
using engine::InputKind;

// Cuts at whitespace, since parseInputLine() is given words and not a line. A name with a space in
// it therefore has to arrive encoded, or it would become two words.
std::vector<std::string> split(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

// Starts from a default event: fill sets only the fields a case is about, and the rest keep their
// initial values, which the round trip must bring back too.
InputEvent event(InputKind kind, auto&& fill) {
  InputEvent e;
  e.kind = kind;
  fill(e);
  return e;
}

// Checks both directions for each case: the event must give exactly the expected text, and that
// text must give back an event equal in every field compared, including those its kind does not
// use.
TEST(InputLines, EveryEventReadsBackAsItself) {
  using engine::ControllerAxis;
  using engine::ControllerButton;
  using engine::PointerPhase;
  // Names are percent-encoded where a character would upset the line: %20 for a space, %23 for the
  // hash sign, which starts a comment in a script, and %25 for the percent sign itself. In "input
  // button down down" the first down is the button, DpadDown, and the second is its state.
  const struct {
    InputEvent event;
    const char* line;
  } cases[] = {
      {event(InputKind::Key, [](auto& e) { e.name = "W", e.down = true; }), "input key W down"},
      {event(InputKind::Key, [](auto& e) { e.name = "Return", e.down = true, e.alt = true; }),
       "input key Return down alt"},
      {event(InputKind::Key, [](auto& e) { e.name = "Left Shift"; }), "input key Left%20Shift up"},
      {event(InputKind::Key, [](auto& e) { e.name = "#", e.down = true; }), "input key %23 down"},
      {event(InputKind::Pointer, [](auto& e) { e.x = 100, e.y = -5, e.phase = PointerPhase::Move; }),
       "input pointer 100 -5 move"},
      {event(InputKind::Touch, [](auto& e) { e.id = 2, e.x = 3, e.y = 4, e.phase = PointerPhase::Up; }),
       "input touch 2 3 4 up"},
      {event(InputKind::Tilt, [](auto& e) { e.value = 0.1f; }), "input tilt 0.100000001"},
      {event(InputKind::ControllerAxis, [](auto& e) { e.axis = ControllerAxis::TriggerRight, e.value = -0.25f; }),
       "input axis triggerright -0.25"},
      {event(InputKind::ControllerButton, [](auto& e) { e.button = ControllerButton::DpadDown, e.down = true; }),
       "input button down down"},
      {event(InputKind::ControllerAdded, [](auto& e) { e.name = "Pad 100%"; }),
       "input controller added Pad%20100%25"},
      {event(InputKind::ControllerRemoved, [](auto&) {}), "input controller removed"},
      {event(InputKind::Focus, [](auto& e) { e.down = false; }), "input focus off"},
      {event(InputKind::Resized, [](auto& e) { e.x = 1280, e.y = 720; }), "input resized 1280 720"},
      {event(InputKind::Quit, [](auto&) {}), "input quit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(app::inputLine(c.event), c.line);
    const InputEvent back = app::parseInputLine(split(c.line));
    EXPECT_EQ(back.kind, c.event.kind);
    EXPECT_EQ(back.name, c.event.name);
    EXPECT_EQ(back.down, c.event.down);
    EXPECT_EQ(back.alt, c.event.alt);
    EXPECT_EQ(back.phase, c.event.phase);
    EXPECT_EQ(back.axis, c.event.axis);
    EXPECT_EQ(back.button, c.event.button);
    EXPECT_EQ(back.id, c.event.id);
    EXPECT_EQ(back.x, c.event.x);
    EXPECT_EQ(back.y, c.event.y);
    // Holds without a tolerance because nine significant digits are enough to restore any float:
    // 0.1f is written as 0.100000001.
    EXPECT_EQ(back.value, c.event.value) << "exactly the float recorded";
  }
}

// Feeds each line to a whole session and not to the parser alone, so the message is checked as the
// writer of a script gets it, line number included.
TEST(InputLines, ABadLineSaysWhatIsWrong) {
  const struct {
    const char* line;
    const char* says;
  } cases[] = {
      {"input wiggle", "input needs key, pointer"},
      {"input key W sideways", "expected down or up"},
      {"input key W down shift", "expected alt or nothing"},
      {"input key W%2 down", "two hex digits"},
      {"input pointer 1 2", "usage: input pointer X Y down|move|up"},
      {"input pointer 1.5 2 down", "X must be a whole number"},
      {"input touch 0 1 2 began", "the phase must be down|move|up"},
      {"input tilt nan", "the tilt must be a finite number"},
      {"input axis rightx 0.5", "the axis must be leftx|lefty"},
      {"input controller lost", "usage: input controller added NAME"},
      {"input focus maybe", "expected on or off"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    app::Session s(testing_support::sceneOptions("0_MainMenu"));
    std::istringstream script(c.line);
    std::ostringstream errors;
    // 2 is also the exit code the executable gives for a bad script line.
    EXPECT_EQ(s.runScript(script, errors), 2);
    EXPECT_NE(errors.str().find("script line 1"), std::string::npos) << errors.str();
    EXPECT_NE(errors.str().find(c.says), std::string::npos) << errors.str();
  }
}

// Headless, the lines go through the window's controls: W drives, its release and
// a lost focus let go, and a whole frame's lines count as one frame of input.
TEST(InputLines, AHeadlessSessionDrivesOnTheRecordedKeys) {
  app::Session s(testing_support::sceneOptions("2_GamePlay"));
  // Dumps the object afresh at each call. A missing speed counts as 0, so the first check below
  // would fail and not pass by accident.
  auto speed = [&] { return testing_support::object(s, "@VehicleController").value("speed", 0.0); };
  testing_support::run(s, {"prefs set levelConditions int 1", "wait 1"});
  // No line releases W here: the key stays held across run() calls until an up line or a lost
  // focus.
  testing_support::run(s, {"input key W down", "frames 120"});
  const double driving = speed();
  EXPECT_GT(driving, 5) << "W held: the vehicle drives";
  // No up line is sent, so the drop in speed has to come from the focus line.
  testing_support::run(s, {"input focus off", "frames 120"});
  EXPECT_LT(speed(), driving) << "focus lost lets go of W";
  // Pressed and let go within one frame: nothing held afterwards.
  testing_support::run(s, {"input key W down", "input key W up", "frames 60"});
  EXPECT_LT(speed(), driving);
}

}  // namespace
