#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/render/draw_list_2d.h"

namespace engine::ui {

// A picture of the 2D layer, painted by our own code into the texture set.
struct Picture {
  TextureId texture = 0;
  int width = 0, height = 0;
  // Pixels of each edge kept unstretched (a rounded panel drawn in nine parts);
  // 0 stretches the whole picture.
  int slice = 0;
};

// The pictures a scene's `image` fields name, painted the first time one is asked
// for. One look for all: warm orange buttons with a dark rim and white icons, dark
// slate panels with a light edge, white icons with a dark outline over the world.
//
//   button, panel, plate, highlight        rounded, drawn in nine parts
//   round.pause .play .replay .next .menu .tilt .touch .wheel .left .right .close .gear
//   lock, arrow.left, arrow.right, arrow.down, wheel, spinner, pedal.gas, pedal.brake
//   map.truck, map.car, map.target, map.pointer, map.frame     the minimap's icons
class Pictures {
 public:
  explicit Pictures(TextureSet& textures) : textures_(textures) {}

  // Null for a name no painter knows.
  const Picture* find(std::string_view name);

 private:
  TextureSet& textures_;
  std::unordered_map<std::string, Picture> painted_;
};

}  // namespace engine::ui
