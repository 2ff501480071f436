#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/math/vec.h"
#include "engine/ui/text_cache.h"

namespace engine::ui {

class ScreenLayer;
struct Picture;

// What the settings screen shows and changes; the window build fills it from its
// settings file and saves what comes back.
struct SettingsValues {
  int width = 1280, height = 720;  // window size, pixels
  bool fullscreen = false;
  int master = 100, music = 100, effects = 100;  // volumes, percent
  // Key bindings as (action, key) pairs, shown as they are.
  std::vector<std::pair<std::string, std::string>> keys;
  friend bool operator==(const SettingsValues&, const SettingsValues&) = default;
};

// The settings screen over the menu or the pause menu, opened by a `SettingsOpener`
// button of the scene: window size (a list of common sizes), fullscreen, the three
// volumes in steps of 10 %, the key bindings, and a close button. Every change goes
// at once to the `onChange` callback (the front end applies and saves it).
class SettingsScreen {
 public:
  static constexpr std::array<std::pair<int, int>, 5> kSizes{
      {{960, 540}, {1280, 720}, {1600, 900}, {1920, 1080}, {2560, 1440}}};

  SettingsScreen(ScreenLayer& layer, FontRasterizer* font) : layer_(layer), font_(font) {}

  void setValues(SettingsValues v);
  const SettingsValues& values() const { return values_; }
  void onChange(std::function<void(const SettingsValues&)> f) { onChange_ = std::move(f); }

  // Step 1 of a frame: opens when a SettingsOpener of the scene was asked to.
  void update();
  bool isOpen() const { return open_; }
  void open() { open_ = true; }
  void close() { open_ = false; }
  // A press while open; true when it hit a control.
  bool press(Vec2 at);
  void draw();

  // The controls, for presses and tests.
  enum Control {
    SizeDown,
    SizeUp,
    Fullscreen,
    MasterDown,
    MasterUp,
    MusicDown,
    MusicUp,
    EffectsDown,
    EffectsUp,
    Close,
    kControls
  };
  struct Rect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool contains(Vec2 p) const { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; }
  };
  const Rect& control(Control c) const { return rects_[c]; }

 private:
  void change(Control c);
  int sizeIndex() const;

  ScreenLayer& layer_;
  FontRasterizer* font_;
  SettingsValues values_;
  std::function<void(const SettingsValues&)> onChange_;
  bool open_ = false;
  uint64_t builds_ = 0;  // the layer's builds when last seen: a new scene closes it
  void closeOnNewScene();
  std::array<Rect, kControls> rects_{};
  // Texts: the title, five labels, five values, the bindings' lines.
  std::array<TextCache, 11> texts_;
  std::vector<TextCache> keyTexts_;
  std::array<std::string, 5> valueText_;
  std::vector<std::string> keyLine_;
  const Picture *panel_ = nullptr, *button_ = nullptr, *left_ = nullptr, *right_ = nullptr,
                *close_ = nullptr;
};

}  // namespace engine::ui
