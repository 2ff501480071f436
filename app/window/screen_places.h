#pragma once

#include <nlohmann/json_fwd.hpp>

namespace engine {
class Engine;
namespace ui {
class Screens;
}
}  // namespace engine

namespace app {

// Adds to a state dump where a player sees each object in a window of `width` x
// `height` pixels (origin top left): the 2D objects drawn get `screen` ([x0, y0, x1,
// y1], from the screens), the active 3D objects (a mesh) whose position lies in front
// of the camera and inside the window get `screenCentre` ([x, y]).
void addScreenPlaces(const engine::Engine& engine, const engine::ui::Screens& screens, int width,
                     int height, nlohmann::json& dump);

}  // namespace app
