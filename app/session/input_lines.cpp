/*
 * Converts an input event to the words of a script line and back. inputLine switches on the
 * event's kind to write the line; parseInputLine picks a branch by the second word, checks the
 * word count with need, then reads the words through strict helpers. Both directions use the same
 * name tables, and free names pass through encode on the way out and decode on the way in. A word
 * that doesn't fit raises ScriptError, so the caller gets a complete event or none.
 */
#include "app/session/input_lines.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string_view>

#include "app/controls/input_names.h"
#include "app/session/session.h"

namespace app {
namespace {

using engine::InputKind;

// Matches the whole word, case included. On a miss the table's own names are joined with | for the
// message, so the message follows the table when entries are added.
template <class E, size_t N>
E valueOf(const InputName<E> (&table)[N], const std::string& word, const char* what) {
  for (const auto& n : table)
    if (word == n.name) return n.value;
  std::string names;
  for (const auto& n : table) names += (names.empty() ? "" : "|") + std::string(n.name);
  throw ScriptError(std::string(what) + " must be " + names + ", not '" + word + "'");
}

// Names keep to one word: a blank, '%' and '#' (a comment) travel as %XX.
std::string encode(std::string_view name) {
  std::string out;
  for (char c : name) {
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there,
    // count as below 0x20 and be escaped.
    if (c == ' ' || c == '%' || c == '#' || c == '\t' || static_cast<unsigned char>(c) < 0x20) {
      char b[4];
      std::snprintf(b, sizeof b, "%%%02X", static_cast<unsigned char>(c));
      out += b;
    } else {
      out += c;
    }
  }
  // An empty name would leave no word and shift those after it, so it goes as %00, which decode
  // turns back into nothing.
  return out.empty() ? "%00" : out;
}

std::string decode(const std::string& word) {
  std::string out;
  for (size_t i = 0; i < word.size(); ++i) {
    if (word[i] != '%') {
      out += word[i];
      continue;
    }
    unsigned v = 0;
    // Both digits must lie inside the word: in "a%2" i is 1 and the size 3, so 1 + 2 < 3 fails and
    // from_chars isn't called.
    const bool room = i + 2 < word.size();
    const auto [p, ec] = room ? std::from_chars(word.data() + i + 1, word.data() + i + 3, v, 16)
                              : std::from_chars_result{nullptr, std::errc::invalid_argument};
    // from_chars stops at the first character that isn't a hex digit, so %2x reads the 2 without
    // an error; only the end pointer shows that a digit is missing.
    if (!room || ec != std::errc() || p != word.data() + i + 3)
      throw ScriptError("a name's '%' must be followed by two hex digits: '" + word + "'");
    if (v != 0) out += static_cast<char>(v);
    // Together with the loop's own step this passes the '%' and both digits.
    i += 2;
  }
  return out;
}

// The whole word must be used up: "12px" stops at the p, an empty word has no digits and a value
// beyond int is out of range, and all three throw. A minus sign is accepted, a plus sign isn't.
int whole(const std::string& w, const char* what) {
  int v = 0;
  auto [p, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
  if (ec != std::errc() || p != w.data() + w.size())
    throw ScriptError(std::string(what) + " must be a whole number, not '" + w + "'");
  return v;
}

// As strict as whole. from_chars also reads "inf" and "nan", hence the isfinite test.
float real(const std::string& w, const char* what) {
  float v = 0;
  auto [p, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
  if (ec != std::errc() || p != w.data() + w.size() || !std::isfinite(v))
    throw ScriptError(std::string(what) + " must be a finite number, not '" + w + "'");
  return v;
}

bool upDown(const std::string& w) {
  if (w == "down") return true;
  if (w == "up") return false;
  throw ScriptError("expected down or up, not '" + w + "'");
}

std::string number(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.9g", static_cast<double>(v));  // a float read back exactly
  return b;
}

// The bounds count every word, "input" and the kind included, so 4 to 5 for a key means two or
// three words after them. Call it before indexing past w[1].
void need(const std::vector<std::string>& w, size_t lo, size_t hi, const char* usage) {
  if (w.size() < lo || w.size() > hi) throw ScriptError(std::string("usage: input ") + usage);
}

}  // namespace

std::string inputLine(const engine::InputEvent& e) {
  // Built once for three kinds: Resized carries the width and height in x and y.
  const std::string xy = std::to_string(e.x) + " " + std::to_string(e.y);
  switch (e.kind) {
    case InputKind::Key:
      return "input key " + encode(e.name) + (e.down ? " down" : " up") + (e.alt ? " alt" : "");
    case InputKind::Pointer:
      return "input pointer " + xy + " " + nameOf(kPointerPhases, e.phase);
    case InputKind::Touch:
      return "input touch " + std::to_string(e.id) + " " + xy + " " + nameOf(kPointerPhases, e.phase);
    case InputKind::Tilt:
      return "input tilt " + number(e.value);
    case InputKind::ControllerAxis:
      return std::string("input axis ") + nameOf(kControllerAxes, e.axis) + " " + number(e.value);
    case InputKind::ControllerButton:
      return std::string("input button ") + nameOf(kControllerButtons, e.button) + (e.down ? " down" : " up");
    case InputKind::ControllerAdded:
      return "input controller added " + encode(e.name);
    case InputKind::ControllerRemoved:
      return "input controller removed";
    case InputKind::Focus:
      return e.down ? "input focus on" : "input focus off";
    case InputKind::Resized:
      return "input resized " + xy;
    case InputKind::Quit:
      return "input quit";
  }
  return "input quit";
}

// w[0] isn't checked here. Fields that a kind has no words for keep the defaults of InputEvent.
engine::InputEvent parseInputLine(const std::vector<std::string>& w) {
  engine::InputEvent e;
  // The conditional yields a temporary string, which the reference keeps alive. A line with one
  // word gives an empty kind and ends in the last branch's error.
  const std::string& kind = w.size() > 1 ? w[1] : std::string();
  if (kind == "key") {
    need(w, 4, 5, "key NAME down|up [alt]");
    e.kind = InputKind::Key;
    e.name = decode(w[2]);
    e.down = upDown(w[3]);
    // Once this has passed, the word count alone tells whether alt was given.
    if (w.size() == 5 && w[4] != "alt") throw ScriptError("expected alt or nothing, not '" + w[4] + "'");
    e.alt = w.size() == 5;
  } else if (kind == "pointer") {
    need(w, 5, 5, "pointer X Y down|move|up");
    e.kind = InputKind::Pointer;
    e.x = whole(w[2], "X"), e.y = whole(w[3], "Y");
    e.phase = valueOf(kPointerPhases, w[4], "the phase");
  } else if (kind == "touch") {
    need(w, 6, 6, "touch ID X Y down|move|up");
    e.kind = InputKind::Touch;
    e.id = whole(w[2], "ID"), e.x = whole(w[3], "X"), e.y = whole(w[4], "Y");
    e.phase = valueOf(kPointerPhases, w[5], "the phase");
  } else if (kind == "tilt") {
    need(w, 3, 3, "tilt G");
    e.kind = InputKind::Tilt;
    e.value = real(w[2], "the tilt");
  } else if (kind == "axis") {
    need(w, 4, 4, "axis leftx|lefty|triggerleft|triggerright|other VALUE");
    e.kind = InputKind::ControllerAxis;
    e.axis = valueOf(kControllerAxes, w[2], "the axis");
    e.value = real(w[3], "the axis value");
  } else if (kind == "button") {
    need(w, 4, 4, "button a|b|start|left|right|up|down|other down|up");
    e.kind = InputKind::ControllerButton;
    e.button = valueOf(kControllerButtons, w[2], "the button");
    e.down = upDown(w[3]);
  } else if (kind == "controller") {
    need(w, 3, 4, "controller added NAME | controller removed");
    // need lets through 3 or 4 words for either form; these tests tie 4 to added and 3 to removed,
    // so "controller removed X" still throws.
    if (w[2] == "added" && w.size() == 4) {
      e.kind = InputKind::ControllerAdded;
      e.name = decode(w[3]);
    } else if (w[2] == "removed" && w.size() == 3) {
      e.kind = InputKind::ControllerRemoved;
    } else {
      throw ScriptError("usage: input controller added NAME | controller removed");
    }
  } else if (kind == "focus") {
    need(w, 3, 3, "focus on|off");
    if (w[2] != "on" && w[2] != "off") throw ScriptError("expected on or off, not '" + w[2] + "'");
    e.kind = InputKind::Focus;
    // Focus travels in the down flag, true for on, as inputLine reads it.
    e.down = w[2] == "on";
  } else if (kind == "resized") {
    need(w, 4, 4, "resized W H");
    e.kind = InputKind::Resized;
    e.x = whole(w[2], "W"), e.y = whole(w[3], "H");
  } else if (kind == "quit") {
    need(w, 2, 2, "quit");
    e.kind = InputKind::Quit;
  } else {
    throw ScriptError("input needs key, pointer, touch, tilt, axis, button, controller, focus, "
                      "resized or quit, not '" + kind + "'");
  }
  return e;
}

}  // namespace app
