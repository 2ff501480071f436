#pragma once

#include <string>
#include <vector>

#include "engine/math/vec.h"
#include "engine/objects/component.h"
#include "engine/objects/object_ref.h"

namespace engine {

// Text of a 2D text mesh (the countdown). Sizes are in the units of the screen's
// camera; the text is centred on its object (plus `offset`) and takes the opacity of
// a sprite or UI image on the same object.
class TextMesh : public Component {
 public:
  static constexpr const char* kTypeName = "TextMesh";
  std::string text;
  float size = 0.5f;   // line height
  float width = 0;     // wraps at words beyond this width; 0: one line
  Vec2 offset{};       // from the object's position
  Color color{};
};

// Colour of a 2D sprite. `image` names its picture (see engine/ui/pictures.h; empty:
// a plain colour rectangle), `size` its extent before the object's scale.
class Sprite : public Component {
 public:
  static constexpr const char* kTypeName = "Sprite";
  Color color{};
  std::string image;
  Vec2 size{1, 1};
};

// Colour of a UI image (HUD controls, the fade image); `image` and `size` as a sprite's.
class UIImage : public Component {
 public:
  static constexpr const char* kTypeName = "UIImage";
  Color color{};
  std::string image;
  Vec2 size{1, 1};
  // A control held down rather than pressed: "gas", "brake", "left", "right" or
  // "wheel" (turned by dragging); empty for none.
  std::string held;
};

// Asks the front end for its settings screen: a button binds to Open. The window
// build's screens show it on the next frame; headless runs only count the asks.
class SettingsOpener : public Component {
 public:
  static constexpr const char* kTypeName = "SettingsOpener";
  int requests = 0;  // taken by the screens as they open it
  void Open() { ++requests; }
};

// A tappable button: a press calls each bound operation, by name, on its object,
// unless press handling is switched off.
class Button : public Component {
 public:
  static constexpr const char* kTypeName = "Button";

  struct Binding {
    ObjectRef target;
    std::string method;
  };

  bool pressEnabled = true;
  std::vector<Binding> onClick;

  // Returns false when press handling is off.
  bool press();
};

}  // namespace engine
