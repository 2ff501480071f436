/*
 * Joins the screens into one frame: a frame service updates the card, the pointer and the settings
 * in that order, and draw() lets the layer refill its draw list before the settings, the highlight
 * and the card add to it.
 */
#include "engine/ui/screens.h"

#include <nlohmann/json.hpp>

#include "engine/objects/game_object.h"


namespace engine::ui {

Screens::Screens(UiHost& engine, FontRasterizer* font)
    : glyphs_(font),
      layer_(engine, font ? &glyphs_ : nullptr),
      card_(layer_, font ? &glyphs_ : nullptr),
      settings_(layer_, font ? &glyphs_ : nullptr),
      pointer_(layer_, &card_, &settings_),
      focus_(layer_, &card_),
      self_(std::make_shared<Screens*>(this)) {
  pointer_.setFocus(&focus_);
  // The callback holds only a weak_ptr, so once Screens is destroyed lock() fails and it does
  // nothing.
  engine.addFrameService([weak = std::weak_ptr<Screens*>(self_)] {
    if (auto self = weak.lock()) {
      (*self)->card_.update();
      (*self)->pointer_.update();
      (*self)->settings_.update();  // a settings button pressed just now opens it at once
    }
  });
}

Screens::~Screens() = default;

void Screens::draw(int width, int height) {
  layer_.draw(width, height);
  settings_.draw();
  if (!settings_.isOpen()) focus_.draw();
  card_.draw();
}

void Screens::addScreenRects(nlohmann::json& state) const {
  auto objects = state.find("objects");
  if (objects == state.end() || !objects->is_array()) return;
  std::vector<bool> used(layer_.elements().size(), false);
  for (nlohmann::json& o : *objects) {
    const std::string path = o.value("path", "");
    for (size_t i = 0; i < layer_.elements().size(); ++i) {
      const ScreenLayer::Element& e = layer_.elements()[i];
      GameObject* g = e.object.get();
      // When two objects share a path, used makes the second take the next drawn element instead
      // of the first one's rectangle.
      if (used[i] || !e.drawn || !g || g->path() != path) continue;
      used[i] = true;
      o["screen"] = {e.x0, e.y0, e.x1, e.y1};
      break;
    }
  }
}

}  // namespace engine::ui
