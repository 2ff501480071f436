#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/math/vec.h"
#include "engine/settings/settings.h"
#include "engine/ui/text_cache.h"

namespace engine::ui {

class ScreenLayer;
struct Picture;

// What the settings screen shows and changes; the window build fills it from its
// settings file and saves what comes back.
struct SettingsValues {
  int width = 1280, height = 720;  // window size, pixels
  bool fullscreen = false;
  int frameRateCap = 60;                         // frames per second; 0 uncapped
  int master = 100, music = 100, effects = 100;  // volumes, percent
  bool antialiasing = false;                     // smooth edges
  bool highGraphics = true;                      // "high" graphics, else "low"
  // Key bindings, as the settings file has them; a rebinding replaces the first key.
  std::vector<KeyBinding> keys;
  friend bool operator==(const SettingsValues&, const SettingsValues&) = default;
};

// The settings screen over the menu or the pause menu, opened by a `SettingsOpener`
// button of the scene: window size (a list of common sizes), fullscreen, the frame
// rate cap (a list of common rates, or none), smooth edges (on / off), graphics (high /
// low), the three volumes in steps of 10 %, the key bindings, and a close button. Every change goes
// at once to the `onChange` callback (the front end applies and saves it).
// Pressing a binding waits for a key (the front end hands it to keyPressed): it
// replaces the binding's first key, and an action that had that key gets the one it
// replaced, so no key does two things and no action is left without one. Escape,
// closing the screen or another press gives up the wait.
class SettingsScreen {
 public:
  static constexpr std::array<std::pair<int, int>, 5> kSizes{
      {{960, 540}, {1280, 720}, {1600, 900}, {1920, 1080}, {2560, 1440}}};
  static constexpr std::array<int, 5> kFrameRates{30, 60, 120, 144, 0};  // 0: uncapped

  SettingsScreen(ScreenLayer& layer, FontRasterizer* font) : layer_(layer), font_(font) {}

  void setValues(SettingsValues v);
  const SettingsValues& values() const { return values_; }
  void onChange(std::function<void(const SettingsValues&)> f) { onChange_ = std::move(f); }

  // Step 1 of a frame: opens when a SettingsOpener of the scene was asked to.
  void update();
  bool isOpen() const { return open_; }
  void open() { open_ = true; }
  void close();
  // A press while open; true when it hit a control.
  bool press(Vec2 at);
  // The binding waiting for a key, or -1.
  int capturing() const { return capturing_; }
  // A key pressed while a binding waits (its name as the settings file spells it);
  // true when the screen took it.
  bool keyPressed(std::string_view key);
  void draw();

  // The controls, for presses and tests.
  enum Control {
    SizeDown,
    SizeUp,
    Fullscreen,
    FrameRateDown,
    FrameRateUp,
    MasterDown,
    MasterUp,
    MusicDown,
    MusicUp,
    EffectsDown,
    EffectsUp,
    Antialiasing,
    Graphics,
    Close,
    kControls
  };
  struct Rect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool contains(Vec2 p) const { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; }
  };
  const Rect& control(Control c) const { return rects_[c]; }
  // Where the binding of `keys[i]` was last drawn.
  const Rect& keyRow(size_t i) const { return keyRects_[i]; }

 private:
  void change(Control c);
  void describeKeys();

  ScreenLayer& layer_;
  FontRasterizer* font_;
  SettingsValues values_;
  std::function<void(const SettingsValues&)> onChange_;
  bool open_ = false;
  uint64_t builds_ = 0;  // the layer's builds when last seen: a new scene closes it
  void closeOnNewScene();
  std::array<Rect, kControls> rects_{};
  // Window, fullscreen, frame rate, smooth edges, graphics, three volumes.
  static constexpr size_t kRows = 8;
  // Texts: the title, the rows' labels and values, the bindings' hint; their lines.
  std::array<TextCache, 2 + 2 * kRows> texts_;
  std::vector<TextCache> keyTexts_;
  std::array<std::string, kRows> valueText_;
  std::vector<std::string> keyLine_;
  std::vector<Rect> keyRects_;
  int capturing_ = -1;
  const Picture *panel_ = nullptr, *button_ = nullptr, *left_ = nullptr, *right_ = nullptr,
                *close_ = nullptr;
};

}  // namespace engine::ui
