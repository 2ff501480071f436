/*
 * Holds the settings values, draws them as a panel over the layer, and changes them by pointer or
 * key. draw() lays out the rectangles of the controls and key bindings, and press() tests a point
 * against those of the last draw. change() and keyPressed() edit values_ and hand the whole set to
 * onChange_. capturing_ is the index of the binding that waits for a key, or -1; after it changes,
 * describeKeys() has to run to renew the lines shown.
 */
#include "engine/ui/settings_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <tuple>

#include "engine/objects/game_object.h"
#include "engine/packages/ui.h"
#include "engine/ui/screen_layer.h"

namespace engine::ui {
namespace {

// The rows above the key bindings, in order, with the control that steps each down
// (the next one steps it up), or the one control that toggles it.
struct Row {
  const char* label;
  SettingsScreen::Control down;
  bool toggle = false;
};
constexpr Row kRowTable[] = {{"Window", SettingsScreen::SizeDown},
                             {"Fullscreen", SettingsScreen::Fullscreen, true},
                             {"Frame rate", SettingsScreen::FrameRateDown},
                             {"Smooth edges", SettingsScreen::Antialiasing, true},
                             {"Graphics", SettingsScreen::Graphics, true},
                             {"Master volume", SettingsScreen::MasterDown},
                             {"Music", SettingsScreen::MusicDown},
                             {"Effects", SettingsScreen::EffectsDown}};

// The entry after (or before) `current` in a list of choices, stopping at its ends;
// a value not in the list steps to the second choice, the usual one.
template <class List, class Value>
Value stepThrough(const List& list, const Value& current, bool up) {
  const auto at = std::find(list.begin(), list.end(), current);
  // The list needs at least two entries for this.
  if (at == list.end()) return list[1];
  // The index is signed, so stepping down from 0 gives -1 and clamps back to 0 instead of wrapping
  // round.
  const auto i = at - list.begin() + (up ? 1 : -1);
  return list[static_cast<size_t>(std::clamp<std::ptrdiff_t>(i, 0, std::ssize(list) - 1))];
}

}  // namespace

// Replaces the whole set without calling onChange_. The texts, rectangles and lines of the
// bindings are resized with it, since draw() indexes all of them by binding number.
void SettingsScreen::setValues(SettingsValues v) {
  values_ = std::move(v);
  keyTexts_.resize(values_.keys.size());
  keyRects_.assign(values_.keys.size(), Rect{});
  // A wait in progress is dropped, because its index may not exist in the new list.
  capturing_ = -1;
  describeKeys();
}

void SettingsScreen::describeKeys() {
  keyLine_.resize(values_.keys.size());
  for (size_t i = 0; i < values_.keys.size(); ++i) {
    const auto& row = values_.keys[i];
    std::string line = row.action + ": ";
    if (static_cast<int>(i) == capturing_) {
      line += "press a key...";
    } else {
      for (size_t k = 0; k < row.keys.size(); ++k) line += (k ? ", " : "") + row.keys[k];
    }
    keyLine_[i] = std::move(line);
  }
}

// True means that a waiting binding used up the key. Escape and an empty key count too: they end
// the wait and change nothing.
bool SettingsScreen::keyPressed(std::string_view key) {
  if (!open_ || capturing_ < 0) return false;
  auto& row = values_.keys[static_cast<size_t>(capturing_)];
  capturing_ = -1;
  // Kept for comparison, so that pressing the key that is already first does not call onChange_.
  const SettingsValues before = values_;
  if (key != "Escape" && !key.empty()) {
    auto own = std::find(row.keys.begin(), row.keys.end(), key);
    if (own != row.keys.end()) {
      // With keys A, B, C and a press of C the order becomes C, A, B: the others keep theirs.
      std::rotate(row.keys.begin(), own, own + 1);  // already its own: first now
    } else {
      // Copied before the front key is overwritten, as another action may take it over below.
      std::string replaced = row.keys.empty() ? std::string() : row.keys.front();
      if (row.keys.empty())
        row.keys.emplace_back(key);
      else
        row.keys.front() = std::string(key);
      for (auto& other : values_.keys) {
        // This row holds the new key by now and would lose it again without the skip.
        if (&other == &row) continue;
        // If one action has W and another S, giving S to the first leaves the second with W. When
        // no key was given up, or the second already has it, the second just loses S.
        auto it = std::find(other.keys.begin(), other.keys.end(), key);
        if (it == other.keys.end()) continue;
        // The other action takes the key this one gave up, unless it has it already.
        if (!replaced.empty() &&
            std::find(other.keys.begin(), other.keys.end(), replaced) == other.keys.end())
          *it = replaced;
        else
          other.keys.erase(it);
      }
    }
  }
  if (onChange_ && !(values_ == before)) onChange_(values_);
  describeKeys();
  return true;
}

void SettingsScreen::close() {
  open_ = false;
  if (capturing_ >= 0) {
    capturing_ = -1;
    describeKeys();
  }
}

// Runs from both update() and draw(): the layer counts a new scene while it draws, so without the
// call in draw() the panel would show for a frame over that scene.
void SettingsScreen::closeOnNewScene() {
  if (layer_.builds() != builds_) close();
  builds_ = layer_.builds();
}

void SettingsScreen::update() {
  // Closing comes first, so that a request made in the new scene still opens the screen below.
  closeOnNewScene();
  for (const ComponentRef<SettingsOpener>& ref : layer_.openers())
    if (SettingsOpener* o = ref.get(); o && o->requests > 0) {
      // Requests that have piled up open the screen once; left in place, they would open it again
      // after it was closed.
      o->requests = 0;
      open_ = true;
    }
}

void SettingsScreen::change(Control c) {
  // Volumes in steps of 10 %, from 0 to 100.
  auto step = [](int& v, bool up) { v = std::clamp((v + (up ? 10 : -10)) / 10 * 10, 0, 100); };
  switch (c) {
    case SizeDown:
    case SizeUp:
      // Width and height are looked up as a pair, so a size that is not in kSizes as a whole moves
      // to its second entry.
      std::tie(values_.width, values_.height) =
          stepThrough(kSizes, std::pair{values_.width, values_.height}, c == SizeUp);
      break;
    case Fullscreen:
      values_.fullscreen = !values_.fullscreen;
      break;
    case Antialiasing:
      values_.antialiasing = !values_.antialiasing;
      break;
    case Graphics:
      values_.highGraphics = !values_.highGraphics;
      break;
    case FrameRateDown:
    case FrameRateUp:
      values_.frameRateCap = stepThrough(kFrameRates, values_.frameRateCap, c == FrameRateUp);
      break;
    case MasterDown:
    case MasterUp:
      // Integer division snaps to whole tens: 75 goes up to 80 (85 / 10 * 10) and down to 60 (65 /
      // 10 * 10).
      step(values_.master, c == MasterUp);
      break;
    case MusicDown:
    case MusicUp:
      step(values_.music, c == MusicUp);
      break;
    case EffectsDown:
    case EffectsUp:
      step(values_.effects, c == EffectsUp);
      break;
    case Close:
      close();
      // Returns instead of breaking, because closing changes no value and must not reach
      // onChange_.
      return;
    case kControls:
      return;
  }
  if (onChange_) onChange_(values_);
}

// Returns true only when the point hits a control or a binding. A press elsewhere returns false
// but still ends a wait for a key.
bool SettingsScreen::press(Vec2 at) {
  if (!open_) return false;
  const int waiting = capturing_;
  if (capturing_ >= 0) {
    capturing_ = -1;
    describeKeys();
  }
  for (int c = 0; c < kControls; ++c)
    if (rects_[static_cast<size_t>(c)].contains(at)) {
      change(static_cast<Control>(c));
      return true;
    }
  for (size_t i = 0; i < keyRects_.size(); ++i)
    if (keyRects_[i].contains(at)) {
      // A second press on the binding waiting gives up the wait.
      if (static_cast<int>(i) != waiting) {
        capturing_ = static_cast<int>(i);
        describeKeys();
      }
      return true;
    }
  return false;
}

void SettingsScreen::draw() {
  closeOnNewScene();
  if (!open_) return;
  Pictures& pics = layer_.pictures();
  // The pictures are kept once the panel's is found. A missing one costs only its picture: each
  // use tests for null, and the rectangles are set regardless.
  if (!panel_) {
    panel_ = pics.find("panel");
    button_ = pics.find("button");
    left_ = pics.find("round.left");
    right_ = pics.find("round.right");
    close_ = pics.find("round.close");
  }
  const ScreenFrame& f = layer_.frame();
  DrawList2D& list = layer_.drawList();
  TextureSet& textures = layer_.textures();
  list.quads.push_back({0, 0, f.width, f.height, 0, 0, 1, 1, {0, 0, 0, 0.55f}, 0, 0});
  // Limits the panel's width by the window's height as well: at 1280 x 720 side is 1152, which
  // makes pw, half the panel's width, about 484 pixels.
  const float side = std::min(f.width, f.height * 1.6f);
  const float pw = side * 0.42f;
  // Rounds up, so 7 bindings take 4 lines.
  const size_t keyRows = (values_.keys.size() + 1) / 2;
  const float keysTop = 2.2f + static_cast<float>(kRows);
  // Counted in row heights: with 8 rows, keysTop is 10.2, and 7 bindings add 4 lines and the hint
  // at 0.8 each, 14.2 in all.
  const float rows = keysTop + 0.8f * static_cast<float>(keyRows + (keyRows ? 1 : 0));
  // The first limit keeps the panel within 90 % of the window's height: at 1280 x 720 with 14.2
  // rows it gives about 42.6 pixels, below the other limit of about 80.6.
  const float row = std::min(f.height * 0.9f / (rows + 1), side * 0.07f);
  const float ph = row * (rows + 1) / 2;
  const float cx = f.width / 2, cy = f.height / 2, top = cy - ph;
  if (panel_) layer_.pictureQuads(*panel_, {1, 1, 1, 1}, cx - pw, cy - ph, cx + pw, cy + ph, 0);
  // y is the middle of the line; x is its middle when centred, else its left edge.
  auto text = [&](TextCache& cache, std::string_view s, float x, float y, float h, bool centred) {
    for (const auto& l : cache.lines(font_, textures, s, static_cast<int>(h), 0))
      if (l.texture) {
        float x0 = centred ? x - l.width / 2.0f : x;
        list.quads.push_back({x0,
                              y - l.height / 2.0f,
                              x0 + l.width,
                              y + l.height / 2.0f,
                              0,
                              0,
                              1,
                              1,
                              {1, 1, 1, 1},
                              l.texture,
                              0});
      }
  };
  text(texts_[0], "Settings", cx, top + row * 0.8f, row * 0.6f, true);
  char buffer[32];
  auto value = [&](size_t i, const char* s) {
    if (valueText_[i] != s) valueText_[i] = s;  // allocates only on a change
    return std::string_view(valueText_[i]);
  };
  const float labelX = cx - pw + row * 0.5f, valueX = cx + pw * 0.45f, half = row * 0.38f;
  auto put = [&](Control c, const Picture* pic, float x, float y) {
    rects_[c] = {x - half, y - half, x + half, y + half};
    if (pic) layer_.pictureQuads(*pic, {1, 1, 1, 1}, x - half, y - half, x + half, y + half, 0);
  };
  // The slots of texts_ depend on this count: 0 is the title, then kRows labels, kRows values and
  // the hint last.
  static_assert(std::size(kRowTable) == kRows);
  for (size_t i = 0; i < kRows; ++i) {
    const Row& r = kRowTable[i];
    const float y = top + row * (2.0f + static_cast<float>(i));
    text(texts_[1 + i], r.label, labelX, y, row * 0.42f, false);
    const char* shown = buffer;
    switch (r.down) {
      case SizeDown:
        std::snprintf(buffer, sizeof buffer, "%d x %d", values_.width, values_.height);
        break;
      case Fullscreen:
        shown = values_.fullscreen ? "On" : "Off";
        break;
      case Antialiasing:
        shown = values_.antialiasing ? "On" : "Off";
        break;
      case Graphics:
        shown = values_.highGraphics ? "High" : "Low";
        break;
      case FrameRateDown:
        if (values_.frameRateCap > 0)
          std::snprintf(buffer, sizeof buffer, "%d fps", values_.frameRateCap);
        else
          shown = "Uncapped";
        break;
      case MasterDown:
        std::snprintf(buffer, sizeof buffer, "%d %%", values_.master);
        break;
      case MusicDown:
        std::snprintf(buffer, sizeof buffer, "%d %%", values_.music);
        break;
      // Only the effects row gets here, as every other row of the table has its own case.
      default:
        std::snprintf(buffer, sizeof buffer, "%d %%", values_.effects);
        break;
    }
    if (r.toggle) {
      const bool on = r.down == Fullscreen     ? values_.fullscreen
                      : r.down == Antialiasing ? values_.antialiasing
                                               : values_.highGraphics;
      Rect& at = rects_[r.down];
      at = {valueX - pw * 0.22f, y - half, valueX + pw * 0.22f, y + half};
      if (button_)
        layer_.pictureQuads(*button_, {1, 1, 1, on ? 1.0f : 0.45f}, at.x0, at.y0, at.x1, at.y1, 0);
    } else {
      put(r.down, left_, valueX - pw * 0.34f, y);
      // The control that steps up must directly follow its partner in the Control enum.
      put(static_cast<Control>(r.down + 1), right_, valueX + pw * 0.34f, y);
    }
    text(texts_[1 + kRows + i], value(i, shown), valueX, y, row * 0.42f, true);
  }
  // Key bindings, two to a row.
  for (size_t i = 0; i < keyLine_.size(); ++i) {
    // Even bindings go left and odd ones right: binding 3 is the right one of the second line.
    float x = i % 2 == 0 ? labelX : cx + row * 0.3f;
    float y = top + row * (keysTop + static_cast<float>(i / 2) * 0.8f);
    // The rectangles are 0.72 of a row high at a spacing of 0.8, and the columns stop 0.1 of a row
    // short of the middle on either side, so a point hits one binding at most.
    keyRects_[i] = {x - row * 0.2f, y - row * 0.36f, x + pw - row * 0.6f, y + row * 0.36f};
    if (static_cast<int>(i) == capturing_ && button_)
      layer_.pictureQuads(*button_, {1, 1, 1, 0.45f}, keyRects_[i].x0, keyRects_[i].y0,
                          keyRects_[i].x1, keyRects_[i].y1, 0);
    text(keyTexts_[i], keyLine_[i], x, y, row * 0.34f, false);
  }
  if (keyRows > 0)
    text(texts_[1 + 2 * kRows], "Press a key binding, then the new key", labelX,
         top + row * (keysTop + static_cast<float>(keyRows) * 0.8f), row * 0.3f, false);
  put(Close, close_, cx + pw - row * 0.6f, top + row * 0.6f);
}

}  // namespace engine::ui
