/*
 * Keeps a controller's highlight on one of the screen's drawn buttons and presses that button. The
 * focus is held as an object, not an index, because the layer's element list can differ from one
 * call to the next; current() turns it back into an index and picks a substitute when the button
 * is gone. move(), press() and draw() go through current() before they use an element.
 */
#include "engine/ui/controller_focus.h"

#include <cmath>
#include <limits>

#include "engine/objects/game_object.h"
#include "engine/ui/ad_card.h"
#include "engine/ui/screen_layer.h"

namespace engine::ui {
namespace {

bool focusable(const ScreenLayer::Element& e) {
  return e.drawn && e.button.get() && e.x1 > e.x0 && e.y1 > e.y0;
}

Vec2 centreOf(const ScreenLayer::Element& e) { return {(e.x0 + e.x1) / 2, (e.y0 + e.y1) / 2}; }

}  // namespace

GameObject* ControllerFocus::focused() const { return focus_.get(); }

long ControllerFocus::current() {
  auto& elements = layer_.elements();
  GameObject* f = focus_.get();
  long nearest = -1;
  float best = std::numeric_limits<float>::max();
  const Vec2 from{layer_.frame().width / 2, layer_.frame().height / 2};
  for (size_t i = 0; i < elements.size(); ++i) {
    if (!focusable(elements[i])) continue;
    if (f && elements[i].object.get() == f) return static_cast<long>(i);
    Vec2 c = centreOf(elements[i]);
    float d = std::hypot(c.x - from.x, c.y - from.y);
    if (d < best) best = d, nearest = static_cast<long>(i);
  }
  // The focused button was not found: the one nearest the middle of the frame takes over, and the
  // change is stored. With no button on screen the old focus is kept.
  if (nearest >= 0) focus_ = elements[static_cast<size_t>(nearest)].object;
  return nearest;
}

void ControllerFocus::move(int dx, int dy) {
  long at = current();
  visible_ = true;
  if (at < 0 || (dx == 0 && dy == 0)) return;
  auto& elements = layer_.elements();
  Vec2 from = centreOf(elements[static_cast<size_t>(at)]);
  long pick = -1;
  float best = std::numeric_limits<float>::max();
  for (size_t i = 0; i < elements.size(); ++i) {
    if (static_cast<long>(i) == at || !focusable(elements[i])) continue;
    Vec2 c = centreOf(elements[i]);
    // Distance along the direction, then sideways from it. Moving right from (100, 100), a button
    // at (300, 100) scores 200 + 2 * 0 = 200 and beats one at (200, 180) with 100 + 2 * 80 = 260.
    // Buttons level with the start or behind it are skipped.
    float along = (c.x - from.x) * dx + (c.y - from.y) * dy;
    if (along <= 1) continue;
    float across = std::abs((c.x - from.x) * dy - (c.y - from.y) * dx);
    float score = along + 2 * across;  // prefer buttons straight ahead
    if (score < best) best = score, pick = static_cast<long>(i);
  }
  if (pick >= 0) focus_ = elements[static_cast<size_t>(pick)].object;
}

bool ControllerFocus::press() {
  // An active card takes the press even when it is too early to close, so no button beneath it
  // reacts.
  if (card_ && card_->active()) return card_->close();
  long at = current();
  visible_ = true;
  if (at < 0) return false;
  Button* b = layer_.elements()[static_cast<size_t>(at)].button.get();
  return b && b->press();
}

void ControllerFocus::draw() {
  if (!visible_ || (card_ && card_->active())) return;
  long at = current();
  if (at < 0) return;
  if (!ring_) ring_ = layer_.pictures().find("highlight");
  if (!ring_) return;
  const auto& e = layer_.elements()[static_cast<size_t>(at)];
  const float grow = std::max(4.0f, layer_.frame().scale * 0.08f);
  layer_.pictureQuads(*ring_, {1, 1, 1, 1}, e.x0 - grow, e.y0 - grow, e.x1 + grow, e.y1 + grow, 0);
}

}  // namespace engine::ui
