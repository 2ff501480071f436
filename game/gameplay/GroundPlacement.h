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

// The delivery volume's height above the ground under it: its ring, drawn at the
// volume's foot 3 m below its centre, just clear of the ground, and the volume tall
// enough that either vehicle's body standing there reaches well into it.
inline constexpr float kDeliveryAboveGround = 3.05f;

// Sets the delivery volume at kDeliveryAboveGround over the terrain at its x/z, its
// heading kept. A place off the map is left as it is. Returns whether it was set.
bool placeDeliveryPoint(engine::Engine& engine, engine::GameObject& volume);

// Sets down whatever a level or a stage has just moved there, as is fitting for it:
// a vehicle on its wheels, the delivery volume over the ground; anything else stays.
void setDownPlaced(engine::Engine& engine, engine::GameObject& placed);

}  // namespace game::gameplay
