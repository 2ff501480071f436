#include "game/gameplay/GroundPlacement.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/physics/bodies.h"
#include "engine/physics/physics.h"
#include "engine/physics/vehicle_controller.h"

namespace game::gameplay {
namespace {

using engine::Vec3;

// Which vehicle's wheels each placed vehicle stands on.
struct Stand {
  std::string_view object;
  std::string_view wheelsOf;
};
constexpr std::array<Stand, 3> kStands{{
    {"Player_Truck", "Player_Truck"},
    {"Player_Car", "Player_Car"},
    {"Dummy_Truck", "Player_Truck"},  // the truck's double, parked as scenery
}};

constexpr float kRadToDeg = 57.2957795f;

const engine::VehicleController* wheelsFor(engine::Engine& engine, std::string_view name) {
  for (const Stand& s : kStands)
    if (s.object == name) {
      engine::GameObject* o = engine.findActive(s.wheelsOf);
      return o ? o->tryGet<engine::VehicleController>() : nullptr;
    }
  return nullptr;
}

}  // namespace

bool standsOnWheels(std::string_view name) {
  for (const Stand& s : kStands)
    if (s.object == name) return true;
  return false;
}

bool placeOnGround(engine::Engine& engine, engine::GameObject& vehicle) {
  const engine::VehicleController* wheels = wheelsFor(engine, vehicle.name());
  auto* terrain = engine.findComponent<engine::Terrain>();
  if (!wheels || !terrain) return false;
  engine::Transform& t = vehicle.transform();
  const Vec3 at = t.position();
  if (!terrain->contains(at.x, at.z)) return false;  // a holding spot off the map

  const engine::Quat yaw = engine::Quat::axisAngle({0, 1, 0}, t.eulerAngles().y);
  const float halfTrack = wheels->track / 2;
  const float midAxle = (wheels->frontAxle + wheels->rearAxle) / 2;
  auto groundUnder = [&](float x, float z) {
    const Vec3 p = at + yaw.rotate({x, 0, z});
    return Vec3{p.x, terrain->heightAt(p.x, p.z), p.z};
  };
  const Vec3 fl = groundUnder(-halfTrack, wheels->frontAxle);
  const Vec3 fr = groundUnder(halfTrack, wheels->frontAxle);
  const Vec3 rl = groundUnder(-halfTrack, wheels->rearAxle);
  const Vec3 rr = groundUnder(halfTrack, wheels->rearAxle);
  // Pitch and roll of the ground under the wheels, the heading kept as it was
  // (Euler angles apply z, then x, then y: the x turn leaves the heading alone).
  const float rise = (fl.y + fr.y - rl.y - rr.y) / 2;   // front above rear, m
  const float lean = (fr.y + rr.y - fl.y - rl.y) / 2;   // right above left, m
  const float pitch = std::atan2(-rise, wheels->frontAxle - wheels->rearAxle) * kRadToDeg;
  const float roll = std::atan2(lean, wheels->track) * kRadToDeg;
  const Vec3 euler{pitch, t.eulerAngles().y, roll};
  const engine::Quat rotation = engine::Quat::fromEuler(euler);
  const Vec3 up = rotation.rotate({0, 1, 0});

  // Where the tyres touch the road, below the body's origin: suspension top, the
  // spring compressed by its static sag (g / (wheels x stiffness)), the wheel.
  const float sag = engine::Physics::kGravity / (4 * std::max(1.0f, wheels->suspensionStiffness));
  const float contact = wheels->wheelHeight - (wheels->suspensionRestLength - sag) - wheels->wheelRadius;
  const Vec3 ground = (fl + fr + rl + rr) * 0.25f;
  t.setEulerAngles(euler);
  // `ground` lies under the axles' midpoint, a little ahead of or behind the origin.
  t.setPosition(ground - up * contact - rotation.rotate({0, 0, midAxle}));
  return true;
}

bool placeDeliveryPoint(engine::Engine& engine, engine::GameObject& volume) {
  auto* terrain = engine.findComponent<engine::Terrain>();
  if (!terrain) return false;
  engine::Transform& t = volume.transform();
  const Vec3 at = t.position();
  if (!terrain->contains(at.x, at.z)) return false;
  t.setPosition({at.x, terrain->heightAt(at.x, at.z) + kDeliveryAboveGround, at.z});
  return true;
}

void setDownPlaced(engine::Engine& engine, engine::GameObject& placed) {
  if (standsOnWheels(placed.name()))
    placeOnGround(engine, placed);
  else if (placed.name() == "DeliveryPoint")
    placeDeliveryPoint(engine, placed);
}

}  // namespace game::gameplay
