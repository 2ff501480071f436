#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/math/vec.h"

namespace engine {

enum class Reachability { NotReachable, Carrier, LocalArea };

enum class TouchPhase { Began, Moved, Stationary, Ended };

struct Touch {
  int fingerId;
  Vec2 position;  // screen pixels
  TouchPhase phase;
};

// Input state as the game reads it in a frame. Front ends (the window loop or a
// scripted session) feed it between frames; began/ended phases and button
// down/up edges last one frame.
class Input {
 public:
  bool getKey(std::string_view name) const { return held_.contains(std::string(name)); }
  bool getKeyDown(std::string_view name) const { return pressed_.contains(std::string(name)); }
  const std::vector<Touch>& touches() const { return touches_; }
  bool mouseButton() const { return mouseHeld_; }
  bool mouseButtonDown() const { return mouseDown_; }
  bool mouseButtonUp() const { return mouseUp_; }
  Vec2 mousePosition() const { return mouse_; }
  // Sideways acceleration of the device, in g (-1..1 when held still).
  float tilt() const { return tilt_; }
  bool cursorVisible() const { return cursorVisible_; }
  void setCursorVisible(bool v) { cursorVisible_ = v; }

  void keyDown(const std::string& name);
  void keyUp(const std::string& name);
  void touch(int fingerId, Vec2 position, TouchPhase phase);
  void mouseDown(Vec2 p);
  void mouseMove(Vec2 p) { mouse_ = p; }
  void mouseUp(Vec2 p);
  void setTilt(float x) { tilt_ = x; }
  // After each frame: edges clear, ended touches go, the rest become stationary.
  void endFrame();

 private:
  std::unordered_set<std::string> held_, pressed_;
  std::vector<Touch> touches_;
  Vec2 mouse_{};
  bool mouseHeld_ = false, mouseDown_ = false, mouseUp_ = false;
  bool cursorVisible_ = true;
  float tilt_ = 0;
};

// What the game asks of the device besides input.
class Platform {
 public:
  using Event = std::function<void(std::string_view event, std::string_view detail)>;

  Input& input() { return input_; }
  const Input& input() const { return input_; }

  Reachability reachability() const { return reachability_; }
  void setReachability(Reachability r) { reachability_ = r; }
  // Reachability from the machine's own interfaces: any non-loopback interface up.
  static Reachability detectReachability();

  // Records the URL as an event and, where a desktop opener is allowed, hands it
  // to the user's browser without a shell. Only http, https, file and market links
  // are opened; any other is refused (an "open_url_refused" event) and not recorded.
  void openURL(const std::string& url);
  static bool isOpenableUrl(std::string_view url);
  void setLaunchUrls(bool launch) { launchUrls_ = launch; }
  // The program handed each URL (looked up on PATH); "xdg-open" unless set.
  void setUrlOpener(std::string program) { opener_ = std::move(program); }
  const std::vector<std::string>& openedUrls() const { return openedUrls_; }
  // Openers started and not yet reaped (each is waited for as it exits).
  int openersRunning() const { return openersRunning_->load(); }

  void quit();
  bool quitRequested() const { return quit_; }

  // The global audio pause: sources that do not ignore it fall silent.
  bool audioPaused() const { return audioPaused_; }
  void setAudioPaused(bool paused) { audioPaused_ = paused; }

  void onEvent(Event e) { event_ = std::move(e); }
  void emit(std::string_view event, std::string_view detail) {
    if (event_) event_(event, detail);
  }

 private:
  Input input_;
  Reachability reachability_ = Reachability::LocalArea;
  std::vector<std::string> openedUrls_;
  bool launchUrls_ = false;
  std::string opener_ = "xdg-open";
  // Shared with the threads that wait for openers, which may outlive the platform.
  std::shared_ptr<std::atomic<int>> openersRunning_ = std::make_shared<std::atomic<int>>(0);
  bool quit_ = false;
  bool audioPaused_ = false;
  Event event_;
};

}  // namespace engine
