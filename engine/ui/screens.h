#pragma once

#include <memory>
#include <nlohmann/json_fwd.hpp>

#include "engine/ui/ad_card.h"
#include "engine/ui/controller_focus.h"
#include "engine/ui/glyph_font.h"
#include "engine/ui/pointer_input.h"
#include "engine/ui/screen_layer.h"
#include "engine/ui/settings_screen.h"

namespace engine::ui {

// The game's screens in a window: the 2D layer, its pointer input, the controller
// highlight and the advert card, for the window loop to call.
//
//   engine::ui::Screens screens(engine, font);  // font may be null (no text)
//   each frame:  feed input -> engine.frame(dt) -> screens.draw(w, h)
//                -> renderer.drawFrame(engine.frameView(w, h, alpha, &screens.drawList(), &screens.textures()))
//   controller:  screens.focusMove(dx, dy), screens.focusPress() on A
//
// Pointer events reach the screens through the engine's input (mouse and touches
// in window pixels): the screens read them at step 1 of every frame, before the
// game's updates, against the places drawn in the frame before.
class Screens {
 public:
  Screens(UiHost& engine, FontRasterizer* font);
  ~Screens();
  Screens(const Screens&) = delete;
  Screens& operator=(const Screens&) = delete;

  // Builds the overlay for a window of `width` x `height` pixels (after the frame).
  void draw(int width, int height);
  const DrawList2D& drawList() const { return layer_.drawList(); }
  const TextureSet& textures() const { return layer_.textures(); }

  void focusMove(int dx, int dy) { focus_.move(dx, dy); }
  // A on the settings screen closes it.
  bool focusPress() {
    if (settings_.isOpen() && !card_.active()) {
      settings_.close();
      return true;
    }
    return focus_.press();
  }
  // The session's `focus` command: moved by (dx, dy), or pressed when both are 0.
  void focus(int dx, int dy) {
    if (dx || dy)
      focusMove(dx, dy);
    else
      focusPress();
  }

  // Adds `screen` ([x0, y0, x1, y1], window pixels) to each drawn object of a
  // state dump's "objects" (matched by path).
  void addScreenRects(nlohmann::json& state) const;

  ScreenLayer& layer() { return layer_; }
  PointerInput& pointer() { return pointer_; }
  AdCard& adCard() { return card_; }
  ControllerFocus& focus() { return focus_; }
  // Fill it from the settings file and save what its onChange hands back.
  SettingsScreen& settings() { return settings_; }
  const SettingsScreen& settings() const { return settings_; }

 private:
  GlyphFont glyphs_;  // every text of the screens is drawn from these
  ScreenLayer layer_;
  AdCard card_;
  SettingsScreen settings_;
  PointerInput pointer_;
  ControllerFocus focus_;
  // The engine keeps its frame services for good; this flag tells ours we are gone.
  std::shared_ptr<Screens*> self_;
};

}  // namespace engine::ui
