/*
 * Tells the registry how the fields of five physics component types are read from JSON and written
 * back. For each type a builder comes from Registry::add and is given named fields, by member
 * pointer or as a pair of reader and writer. The helpers at the top turn shape names into enum
 * values, check vectors and resolve heightmap names, and they throw std::runtime_error on a value
 * they refuse. Reading a terrain field does more than a plain store: it loads a file or edits the
 * terrain's height field. The writers for long lists give a count, so their output cannot be read
 * back as the list.
 */
#include <cmath>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>

#include "engine/physics/engine_seam.h"
#include "engine/physics/physics.h"
#include "engine/physics/vehicle_controller.h"
#include "engine/registry/checked_fields.h"
#include "engine/registry/registry.h"

namespace engine {
namespace {

// Matches the exact lower-case name, so "Box" throws. A new shape needs a line here, its name in
// the message and a case in shapeName().
ColliderShape shapeByName(const std::string& n) {
  if (n == "box") return ColliderShape::Box;
  if (n == "sphere") return ColliderShape::Sphere;
  if (n == "capsule") return ColliderShape::Capsule;
  if (n == "mesh") return ColliderShape::Mesh;
  if (n == "terrain") return ColliderShape::Terrain;
  throw std::runtime_error("unknown shape '" + n + "' (box, sphere, capsule, mesh, terrain)");
}

// The inverse of shapeByName(): each name returned here reads back as the same shape.
const char* shapeName(ColliderShape s) {
  switch (s) {
    case ColliderShape::Box: return "box";
    case ColliderShape::Sphere: return "sphere";
    case ColliderShape::Capsule: return "capsule";
    case ColliderShape::Mesh: return "mesh";
    case ColliderShape::Terrain: return "terrain";
  }
  // Reached for a value outside the named cases, which a cast can produce.
  return "box";
}

// Lets the codec parse the vector, then checks the three components. Bound::Positive is the one
// bound tested here, the others get the finiteness check alone: [1, 0, 2] passes as a centre with
// Bound::Any but throws as a size.
Vec3 checkedVec3(const nlohmann::json& j, Bound bound, const FieldReadContext& ctx) {
  Vec3 v;
  FieldCodec<Vec3>::read(j, v, ctx);
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(v[i])) throw std::runtime_error("values must be finite");
    if (bound == Bound::Positive && !(v[i] > 0))
      throw std::runtime_error("every size must be greater than 0");
  }
  return v;
}

// Adds a Vec3 member as a field read through checkedVec3(). The lambdas capture the member pointer
// and the bound by value, so they do not depend on this call's arguments. The member is assigned
// after the check, so a refused vector leaves the old one in place.
template <class T>
void vecField(TypeBuilder<T>& b, const char* name, Vec3 T::*member, Bound bound) {
  b.field(
      name,
      [member, bound](T& c, const nlohmann::json& j, const FieldReadContext& ctx) {
        c.*member = checkedVec3(j, bound, ctx);
      },
      [member](const T& c) { return FieldCodec<Vec3>::write(c.*member); });
}

// Heightmaps are looked for in the scene folder only.
std::filesystem::path heightmapPath(const Terrain& t, const std::string& name) {
  // An empty name would resolve to the folder itself, and joining an absolute path with / would
  // drop the folder, so both are refused before the join.
  std::filesystem::path rel(name);
  if (name.empty() || rel.is_absolute())
    throw std::runtime_error("expected a file name in the scene folder");
  // Compares whole path components: "maps/../a.bin" is refused, while "a..b.bin" passes because
  // its dots are part of a name.
  for (const auto& part : rel)
    if (part == "..") throw std::runtime_error("the heightmap must be inside the scene folder");
  return sceneFolderOf(t.engine()) / rel;
}

}  // namespace

// Fields with a plain range go through floatField() or vecField(). The ones written out in full
// need a conversion, an upper limit or a side effect that those helpers do not give.
void registerPhysicsComponents(Registry& r) {
  auto body = r.add<RigidBody>();
  floatField(body, "mass", &RigidBody::mass, Bound::Positive);
  body.field("useGravity", &RigidBody::useGravity)
      .field(
          "isKinematic",
          [](RigidBody& b, const nlohmann::json& j, const FieldReadContext&) {
            // Stores the flag directly, without a call to Physics::kinematicChanged(). get<bool>
            // throws for anything but true or false, so 0 and 1 are refused.
            b.kinematic_ = j.get<bool>();
          },
          [](const RigidBody& b) { return nlohmann::json(b.isKinematic()); });
  floatField(body, "drag", &RigidBody::drag, Bound::NonNegative);
  floatField(body, "angularDrag", &RigidBody::angularDrag, Bound::NonNegative);
  vecField(body, "centerOfMass", &RigidBody::centerOfMass, Bound::Any);

  auto collider = r.add<Collider>();
  collider.field(
      "shape",
      [](Collider& c, const nlohmann::json& j, const FieldReadContext&) {
        // Tested first so that a number gives this message instead of the JSON library's type
        // error.
        if (!j.is_string()) throw std::runtime_error("expected a shape name");
        c.shape = shapeByName(j.get<std::string>());
      },
      [](const Collider& c) { return nlohmann::json(shapeName(c.shape)); });
  // The centre is an offset and may be negative or zero, while a size needs all three components
  // above 0.
  vecField(collider, "center", &Collider::center, Bound::Any);
  vecField(collider, "size", &Collider::size, Bound::Positive);
  floatField(collider, "radius", &Collider::radius, Bound::Positive);
  floatField(collider, "height", &Collider::height, Bound::Positive);
  collider.field("isTrigger", &Collider::isTrigger);
  floatField(collider, "friction", &Collider::friction, Bound::NonNegative);
  collider.field(
      "bounciness",
      [](Collider& c, const nlohmann::json& j, const FieldReadContext&) {
        // checkedFloat() is given the lower limit and the next line adds the upper one: 0 and 1
        // both pass, 1.2 throws.
        float v = checkedFloat(j, Bound::NonNegative);
        if (v > 1) throw std::runtime_error("must be between 0 and 1");
        c.bounciness = v;
      },
      [](const Collider& c) { return nlohmann::json(c.bounciness); });
  // Read as a list of points but written as their number, which keeps a dump short for a large
  // mesh.
  collider.field(
      "vertices",
      [](Collider& c, const nlohmann::json& j, const FieldReadContext& ctx) {
        if (!j.is_array()) throw std::runtime_error("expected a list of [x, y, z]");
        // The old list goes before the new one is checked, so if the third entry throws, the
        // collider is left holding the first two.
        c.vertices.clear();
        for (const auto& e : j) c.vertices.push_back(checkedVec3(e, Bound::Any, ctx));
      },
      [](const Collider& c) { return nlohmann::json(c.vertices.size()); });
  collider.field(
      "triangles",
      [](Collider& c, const nlohmann::json& j, const FieldReadContext&) {
        // Flat list, three indices to a triangle: 12 entries make 4 triangles, 13 throw. An empty
        // list passes and clears the triangles.
        if (!j.is_array() || j.size() % 3 != 0)
          throw std::runtime_error("expected a list of vertex indices, three per triangle");
        c.triangles.clear();
        for (const auto& e : j) {
          // The integer test comes before the conversions, so 1.5 is refused instead of being cut
          // to 1. The range is tested as long long, which lets the cast to int below keep the
          // value.
          if (!e.is_number_integer() || e.get<long long>() < 0 ||
              e.get<long long>() > std::numeric_limits<int>::max())
            throw std::runtime_error("vertex indices must be whole numbers from 0 to " +
                                     std::to_string(std::numeric_limits<int>::max()));
          c.triangles.push_back(static_cast<int>(e.get<long long>()));
        }
      },
      [](const Collider& c) { return nlohmann::json(c.triangles.size() / 3); });

  auto terrain = r.add<Terrain>();
  terrain.field(
      "heightmap",
      [](Terrain& t, const nlohmann::json& j, const FieldReadContext&) {
        if (!j.is_string()) throw std::runtime_error("expected a file name");
        // Keeps the name as the scene gives it, since the writer returns it. The full path is used
        // for the load alone, and a failed load throws with the new name already stored.
        t.heightmap = j.get<std::string>();
        t.loadHeightmap(heightmapPath(t, t.heightmap).string());
      },
      [](const Terrain& t) { return nlohmann::json(t.heightmap); });
  terrain.field(
      "columns",
      [](Terrain& t, const nlohmann::json& j, const FieldReadContext& ctx) {
        // Goes through editField() so that a height field shared with another holder is copied
        // before it changes. Rows, spacing and heights do the same; each is set by itself, and
        // none of these readers compares the number of heights with columns x rows.
        FieldCodec<int>::read(j, t.editField().columns, ctx);
      },
      [](const Terrain& t) { return FieldCodec<int>::write(t.columns()); });
  terrain.field(
      "rows",
      [](Terrain& t, const nlohmann::json& j, const FieldReadContext& ctx) {
        FieldCodec<int>::read(j, t.editField().rows, ctx);
      },
      [](const Terrain& t) { return FieldCodec<int>::write(t.rows()); });
  terrain.field(
      "spacing",
      [](Terrain& t, const nlohmann::json& j, const FieldReadContext&) {
        t.editField().spacing = checkedFloat(j, Bound::Positive);
      },
      [](const Terrain& t) { return nlohmann::json(t.spacing()); });
  terrain.field(
      "heights",
      [](Terrain& t, const nlohmann::json& j, const FieldReadContext&) {
        if (!j.is_array()) throw std::runtime_error("expected a list of heights");
        // One editField() call serves the whole list; the reference stays good because nothing in
        // the loop replaces the field.
        std::vector<float>& heights = t.editField().heights;
        heights.clear();
        for (const auto& e : j) heights.push_back(checkedFloat(e, Bound::Any));
      },
      // Thousands of samples would drown a dump: their count says enough.
      [](const Terrain& t) { return nlohmann::json(t.heights().size()); });

  // Anchors, wheelHeight and axleZ are positions and may be negative. Angle limits, wheelRadius
  // and damping may be 0, while track, rest length, stiffness and grip must be above it.
  auto hitch = r.add<Hitch>();
  hitch.field("towing", &Hitch::towing);
  vecField(hitch, "anchor", &Hitch::anchor, Bound::Any);
  vecField(hitch, "towAnchor", &Hitch::towAnchor, Bound::Any);
  floatField(hitch, "maxYaw", &Hitch::maxYaw, Bound::NonNegative);
  floatField(hitch, "maxPitch", &Hitch::maxPitch, Bound::NonNegative);
  floatField(hitch, "maxRoll", &Hitch::maxRoll, Bound::NonNegative);
  floatField(hitch, "wheelRadius", &Hitch::wheelRadius, Bound::NonNegative);
  floatField(hitch, "wheelHeight", &Hitch::wheelHeight, Bound::Any);
  floatField(hitch, "track", &Hitch::track, Bound::Positive);
  floatField(hitch, "axleZ", &Hitch::axleZ, Bound::Any);
  hitch.field(
      "axles",
      [](Hitch& h, const nlohmann::json& j, const FieldReadContext&) {
        // The integer test comes first because get<int> would turn 2.5 into 2. 0 axles is
        // accepted, 5 throws.
        if (!j.is_number_integer() || j.get<int>() < 0 || j.get<int>() > 4)
          throw std::runtime_error("expected 0 to 4 axles");
        h.axles = j.get<int>();
      },
      [](const Hitch& h) { return nlohmann::json(h.axles); });
  floatField(hitch, "axleSpacing", &Hitch::axleSpacing, Bound::NonNegative);
  floatField(hitch, "suspensionRestLength", &Hitch::suspensionRestLength, Bound::Positive);
  floatField(hitch, "suspensionStiffness", &Hitch::suspensionStiffness, Bound::Positive);
  floatField(hitch, "suspensionDamping", &Hitch::suspensionDamping, Bound::NonNegative);
  floatField(hitch, "grip", &Hitch::grip, Bound::Positive);

  auto vc = r.add<VehicleController>();
  vc.field("steerByTilt", &VehicleController::steerByTilt)
      .field("steeringWheelControl", &VehicleController::steeringWheelControl);
  using V = VehicleController;
  // The fields below that name no bound include positions: wheelHeight and rearAxle are negative
  // by default (-0.35 and -1.3), so a Positive or NonNegative bound would refuse their own
  // defaults.
  floatField(vc, "maxSpeed", &V::maxSpeed, Bound::Positive);
  floatField(vc, "motorForce", &V::motorForce, Bound::NonNegative);
  floatField(vc, "brakeForce", &V::brakeForce, Bound::NonNegative);
  floatField(vc, "maxSteerAngle", &V::maxSteerAngle, Bound::NonNegative);
  floatField(vc, "steerSpeed", &V::steerSpeed, Bound::Positive);
  floatField(vc, "tiltSensitivity", &V::tiltSensitivity);
  vc.field("frontWheelDrive", &V::frontWheelDrive);
  floatField(vc, "wheelRadius", &V::wheelRadius, Bound::Positive);
  floatField(vc, "wheelHeight", &V::wheelHeight);
  floatField(vc, "track", &V::track, Bound::Positive);
  floatField(vc, "frontAxle", &V::frontAxle);
  floatField(vc, "rearAxle", &V::rearAxle);
  floatField(vc, "suspensionRestLength", &V::suspensionRestLength, Bound::Positive);
  floatField(vc, "suspensionStiffness", &V::suspensionStiffness, Bound::Positive);
  floatField(vc, "suspensionDamping", &V::suspensionDamping, Bound::NonNegative);
  floatField(vc, "grip", &V::grip, Bound::Positive);
  floatField(vc, "rollInfluence", &V::rollInfluence, Bound::NonNegative);
  floatField(vc, "airDrag", &V::airDrag, Bound::NonNegative);
  // The held inputs get no range here; steeringInput() clamps steer to -1..1 when it uses it.
  floatField(vc, "throttle", &V::throttle);
  floatField(vc, "steer", &V::steer);
  floatField(vc, "brake", &V::brake);
}

}  // namespace engine
