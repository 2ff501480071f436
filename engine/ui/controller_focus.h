#pragma once

#include "engine/objects/object_ref.h"

namespace engine::ui {

class ScreenLayer;
class AdCard;

// A highlight a game controller moves between the buttons of the screen shown
// (the d-pad or stick) and presses with A, as a tap would. It appears with the
// first move and stays on the button it is on until that button leaves the screen,
// then falls to the nearest one left.
class ControllerFocus {
 public:
  ControllerFocus(ScreenLayer& layer, AdCard* card) : layer_(layer), card_(card) {}

  // Moves towards (dx, dy): right and down positive, as on the screen.
  void move(int dx, int dy);
  // Presses the highlighted button (or closes an advert card that can be closed).
  // Returns whether something was pressed.
  bool press();
  // Appends the highlight after the layer's quads.
  void draw();
  // The highlighted button's object, or null.
  GameObject* focused() const;
  void hide() { visible_ = false; }

 private:
  long current();  // element index of the focus, -1 when none is on screen

  ScreenLayer& layer_;
  AdCard* card_;
  ObjectRef focus_;
  bool visible_ = false;
  const struct Picture* ring_ = nullptr;
};

}  // namespace engine::ui
