/*
 * Plays frames of input events into a session. Controls turns events into command strings, which
 * its callback collects in commands_; play then runs them in order and empties the list for the
 * next frame.
 */
#include "app/session/input_replay.h"

#include "app/session/session.h"
#include "app/controls/controls.h"
#include "engine/settings/settings.h"

namespace app {

InputReplay::InputReplay(Session& session)
    : session_(session), settings_(std::make_unique<engine::Settings>()) {
  controls_ = std::make_unique<Controls>(
      *settings_, session.engine().log(), [this](const std::string& c) { commands_.push_back(c); },
      // Every name is the keyboard's own: the defaults are spelt as the window spells them.
      [](std::string_view name) { return std::string(name); });
}

InputReplay::~InputReplay() = default;

void InputReplay::play(const engine::InputFrame& frame) {
  for (const engine::InputEvent& e : frame.events) {
    switch (e.kind) {
      case engine::InputKind::Focus:
        // Only losing focus matters here: held controls are let go.
        if (!e.down) controls_->releaseAll();
        continue;
      case engine::InputKind::Resized:
        continue;
      default:
        break;
    }
    if (controls_->handle(e) == Controls::Request::Quit) session_.engine().platform().quit();
  }
  // Flushed before the loop below, so commands it emits run in this same frame.
  controls_->flush(session_.engine());
  for (const std::string& c : commands_) {
    // Caught for each command, so the rest still run after a ScriptError.
    try {
      session_.command(c);
    } catch (const ScriptError& e) {
      session_.engine().log().error("input '" + c + "': " + e.what());
    }
  }
  commands_.clear();
}

}  // namespace app
