#pragma once

#include <string>
#include <vector>

#include "engine/math/vec.h"
#include "engine/objects/component.h"
#include "engine/objects/object_ref.h"

namespace engine {

// Text of a 2D text mesh (the countdown).
class TextMesh : public Component {
 public:
  static constexpr const char* kTypeName = "TextMesh";
  std::string text;
};

// Colour of a 2D sprite.
class Sprite : public Component {
 public:
  static constexpr const char* kTypeName = "Sprite";
  Color color{};
};

// Colour of a UI image (HUD controls, the fade image).
class UIImage : public Component {
 public:
  static constexpr const char* kTypeName = "UIImage";
  Color color{};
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
