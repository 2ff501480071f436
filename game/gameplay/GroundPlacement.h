#pragma once

#include <string_view>

namespace engine {
class Engine;
class GameObject;
}  // namespace engine

// Vehicles a level or a stage places are set down on the ground, not where a table's
// height says: the map is regenerated, the tables are not. The vehicle keeps its
// heading and takes the slope under its wheels, its wheels touching the ground with
// the suspension at its static sag, at rest.
namespace game::gameplay {

// Sets `vehicle` down on the map's terrain below it. Objects that roll on no wheels
// of their own stand on those of the vehicle they double (the parked truck on the
// truck's); anything else, or a place off the map (a holding spot), is left as it is.
// Returns whether it was set down.
bool placeOnGround(engine::Engine& engine, engine::GameObject& vehicle);

// Whether the object of that name is one placeOnGround sets down.
bool standsOnWheels(std::string_view name);

}  // namespace game::gameplay
