#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/session/session.h"
#include "app/window/window_loop.h"
#include "support/session_fixture.h"

namespace window_test {

// A temporary folder, removed afterwards.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    char pattern[] = "/tmp/relayhaul_window_XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

// How a window run draws. Every frame is drawn either way; a test that looks neither
// at the pictures nor at where things are in the window (keys, pads, sound, the
// game's state) has them drawn in the smallest window the settings allow, on the low
// graphics: drawing is most of a window test's time on a software rasteriser.
enum class Pictures { Looked, NotLooked };

// The window build on SDL's offscreen driver (a real GL context, no X server) with
// a session in `scene`, wired the way main() wires it. Sound goes to the dummy
// driver unless the test chose another before.
struct WindowRun {
  TempDir dir;
  std::unique_ptr<app::WindowLoop> window;
  std::unique_ptr<app::Session> session;

  explicit WindowRun(const std::string& scene, app::WindowOptions options = {},
                     Pictures pictures = Pictures::Looked) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (options.settingsFile.empty()) {
      options.settingsFile = dir.path / "settings.json";
      if (pictures == Pictures::NotLooked)
        std::ofstream(options.settingsFile)
            << R"({"windowWidth": 320, "windowHeight": 200, "graphics": "low"})";
    }
    if (!options.fixedDt) options.fixedDt = 1.0f / 60.0f;
    std::string why;
    window = app::WindowLoop::open(options, why);
    if (!window) {
      ADD_FAILURE() << "no window: " << why;
      return;
    }
    app::WindowLoop* w = window.get();
    session = std::make_unique<app::Session>(testing_support::sceneOptions(scene),
                                             [w](const nlohmann::json& l) { w->observe(l); });
    window->attach(*session);
  }
  ~WindowRun() {
    window.reset();  // lets go of the session first, as main() does
    session.reset();
  }
  bool ok() const { return window && session; }
  void run(std::initializer_list<std::string_view> lines) { testing_support::run(*session, lines); }
  // Runs `lines` with the session's frames not passing through the window (nothing
  // read from SDL, drawn or sounded: as a headless run plays them), for waits whose
  // frames a test does not look at. The screens keep the places of the last drawn
  // frame, so a test looks, clicks or presses only after a drawn frame.
  void runUndrawn(std::initializer_list<std::string_view> lines) {
    session->setHost(nullptr);
    testing_support::run(*session, lines);
    session->setHost(window.get());
  }
};

inline void pushKey(SDL_Keycode key, bool down, Uint16 mod = KMOD_NONE) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = key;
  e.key.keysym.mod = mod;
  SDL_PushEvent(&e);
}

inline void pushWindowEvent(Uint8 what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  SDL_PushEvent(&e);
}

}  // namespace window_test
