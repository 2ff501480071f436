#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/session/session.h"
#include "app/window/settings_keeper.h"
#include "engine/input/input_frame.h"

namespace engine {
class Engine;
namespace ui {
class Screens;
}  // namespace ui
}  // namespace engine

namespace app {

struct WindowOptions {
  std::filesystem::path settingsFile;  // empty: the player's settings file
  // Real time per frame when set (scripted runs and recordings, so they repeat);
  // otherwise frames take the time that really passed.
  std::optional<float> fixedDt;
  std::filesystem::path record;  // empty: no recording
  std::string replayArgs;        // options a replay of the recording needs
};

// The window build's front end: a 1280x720 resizable window (size and fullscreen
// from the settings, shrunk to fit a smaller display), the player's input fed to the
// session as its own commands, sound, and the frame drawn after every engine frame.
// It only sequences the parts, one frame (one step()):
//
//   beforeFrame  the platform's input frame (SdlInput) -> the window's own events
//                (focus, size: SettingsKeeper), then Controls -> commands, recorded
//   engine frame (the session's, steps 1-7)
//   afterFrame   sounds follow the sources, draw, swap, settled settings saved,
//                wait out the frame cap
//
// Losing focus or being minimised stops the clock (no frames run), mutes the sound
// and lets go of every held input; coming back does not leap ahead.
class WindowLoop : public FrameHost {
 public:
  // Null, with the reason, when no window can be opened (the caller runs headless).
  static std::unique_ptr<WindowLoop> open(const WindowOptions& options, std::string& why);
  ~WindowLoop() override;

  // Every output line of the session (sounds start from its "sound" events).
  void observe(const nlohmann::json& line);
  // Wraps the session's frames from now on (and starts the recording), with the
  // game's screens drawn over the world and answering the pointer and controller.
  // A session attached before is let go first.
  void attach(Session& session);
  // Lets go of the session (before it is destroyed); the destructor does it too.
  void detach();
  // Plays until the window closes or the game quits: step() until it says stop,
  // then finish(). Returns the exit code.
  int play(Session& session);
  // One turn of the loop: one frame at the real time passed since the last (while the
  // window is away, only its events: no frame). Never sleeps. False once the session
  // has ended. A host that owns the main loop itself (a browser) calls it once per frame.
  bool step(Session& session);

  void beforeFrame(Session& session) override;
  void afterFrame(Session& session) override;
  bool screenshot(const std::filesystem::path& file, std::string& error) override;
  bool focus(int dx, int dy, std::string& error) override;

  // The attached session's screens (null before attach).
  engine::ui::Screens* screens();
  // Why the recording asked for (--record) could not be made or is incomplete; empty
  // while it is whole or none was asked for.
  std::string recordingError() const;

  // For tests: the number of controllers open, and the voices sounding.
  int controllers() const;
  int voices() const;
  int settingsSaves() const;
  bool suspended() const { return suspended_; }

 private:
  struct Parts;
  WindowLoop() = default;
  void pumpEvents(Session& session);
  void draw(Session& session);
  void apply(Session& session, const std::string& command);
  // One event of the platform's input frame: the window's own (focus, size), a
  // binding being captured, or the controls'.
  void dispatch(Session& session, const engine::InputEvent& event);
  // Away (focus lost, minimised): no frames, no sound, nothing held.
  void setAway(bool away);
  SettingsKeeper::Targets settingsTargets();

 public:
  // Ends the recording (play() does this itself; scripted runs call it at the end).
  void finish(Session& session);

 private:
  std::unique_ptr<Parts> parts_;
  WindowOptions options_;
  Session* session_ = nullptr;
  bool suspended_ = false;
  bool resumed_ = false;  // the clock restarts from now at the next frame
  bool stepping_ = false;  // step() has run a frame: lastStep_ is set
  std::chrono::steady_clock::time_point lastStep_{};
};

}  // namespace app
