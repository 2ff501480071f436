#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/ground/heightfield.h"
#include "engine/math/vec.h"
#include "engine/objects/component.h"
#include "engine/objects/object_ref.h"

namespace engine {

class GameObject;

// Where a wheel of a body rolling on raycast wheels stands, for drawing.
struct WheelState {
  Vec3 position;       // world, wheel centre
  Quat rotation;       // world: steering and spin
  bool grounded = false;
};

// A body moved by the physics. Kinematic bodies hold still where they are (and
// can be placed by code); clearing the flag hands the body back to the simulation
// at its current pose. Writing the object's transform in code teleports the body
// there (velocities cleared); the physics writes the simulated pose back after
// every step. Held (kinematic) bodies do not enter triggers.
class RigidBody : public Component {
 public:
  static constexpr const char* kTypeName = "RigidBody";

  float mass = 1;            // kg
  bool useGravity = true;
  float drag = 0;            // linear damping, fraction of velocity lost per second
  float angularDrag = 0.05f; // angular damping, likewise
  Vec3 centerOfMass{};       // local offset from the object's origin, m

  bool isKinematic() const { return kinematic_; }
  void setKinematic(bool kinematic);
  // World velocity, m/s (zero while held).
  Vec3 velocity() const { return velocity_; }
  void setVelocity(Vec3 v);
  Vec3 angularVelocity() const { return angularVelocity_; }  // rad/s, world
  // At rest and taken out of the simulation until something touches it.
  bool isSleeping() const { return sleeping_; }
  // Raycast wheels of a vehicle or trailer on this body (empty otherwise).
  const std::vector<WheelState>& wheels() const { return wheels_; }

  void Awake() override;
  void OnDestroy() override;

 private:
  friend class Physics;
  friend void registerPhysicsComponents(class Registry&);
  bool kinematic_ = false;
  bool sleeping_ = false;
  Vec3 velocity_{};
  Vec3 angularVelocity_{};
  std::vector<WheelState> wheels_;
  void* record_ = nullptr;  // the physics world's own record
};

enum class ColliderShape { Box, Sphere, Capsule, Mesh, Terrain };

// A collision shape on an object; a trigger reports entries and has no contact
// response. Colliders on a rigid body's object or its children move with the body;
// others stand still where their object is (and follow it when code moves it).
//   box: size; sphere: radius; capsule: radius and height (end to end, along y);
//   mesh: vertices and triangles (static only); terrain: the Terrain on the object.
class Collider : public Component {
 public:
  static constexpr const char* kTypeName = "Collider";

  ColliderShape shape = ColliderShape::Box;
  Vec3 center{};        // local offset, m
  Vec3 size{1, 1, 1};   // box, m
  float radius = 0.5f;  // sphere, capsule, m
  float height = 2;     // capsule, m
  bool isTrigger = false;
  float friction = 0.6f;
  float bounciness = 0;  // 0..1
  std::vector<Vec3> vertices;  // mesh, local, m
  std::vector<int> triangles;  // mesh, three vertex indices each

  // The rigid body this collider belongs to: on its object or the nearest parent.
  RigidBody* attachedRigidBody() const;

  void Awake() override;
  void OnDestroy() override;

 private:
  friend class Physics;
  void* record_ = nullptr;
};

// The scene's ground: height samples on a regular grid. The object's position is
// the grid's corner of least x and z (and the height's zero); rotation and scale are
// not applied. A Collider with shape "terrain" on the same object makes it solid.
// The samples are a Heightfield shared with whoever reads the ground (the scene's
// assets, the physics' shape, which points at them): they are never changed once
// shared; new ones replace them, and the old live on as long as a reader holds them.
class Terrain : public Component {
 public:
  static constexpr const char* kTypeName = "Terrain";
  static constexpr int kMaxSamplesPerSide = Heightfield::kMaxSamplesPerSide;
  static constexpr float kMinSpacing = Heightfield::kMinSpacing;
  static constexpr float kMaxExtent = Heightfield::kMaxExtent;
  static constexpr float kMaxHeight = Heightfield::kMaxHeight;

  // A data file in the scene folder holding columns, rows, spacing and heights
  // (see loadHeightmap); read when the scene loads.
  std::string heightmap;

  const Heightfield& field() const { return *field_; }
  std::shared_ptr<const Heightfield> sharedField() const { return field_; }
  int columns() const { return field_->columns; }
  int rows() const { return field_->rows; }
  float spacing() const { return field_->spacing; }
  const std::vector<float>& heights() const { return field_->heights; }

  // Replaces the samples (for terrains built in code).
  void setHeights(int columns, int rows, float spacing, std::vector<float> heights);
  // The samples to change in place, as the scene file's fields are read one by one:
  // a copy of them first when anyone else holds them.
  Heightfield& editField();
  // Reads a heightmap file: binary when its name ends in ".bin" ("RHHM", then
  // little-endian uint32 version 1, columns, rows, float32 spacing, heightScale and
  // int16 samples times heightScale, row by row), JSON otherwise ({"columns",
  // "rows", "spacing", "heightScale", "heights": base64 of the same samples}).
  // Throws std::runtime_error naming the problem (a damaged or truncated file).
  void loadHeightmap(const std::string& path);
  // Problems with the samples (the limits above included), or empty when they are
  // usable.
  std::string validate() const { return field_->validate(); }
  bool contains(float worldX, float worldZ) const;
  // The collision surface's height at a world point (the grid's triangles as the
  // physics splits them); the nearest edge's height outside the grid, and the
  // corner's at a point that is not a number.
  float heightAt(float worldX, float worldZ) const;
  float sizeX() const { return field_->sizeX(); }
  float sizeZ() const { return field_->sizeZ(); }

 private:
  std::shared_ptr<Heightfield> field_ = std::make_shared<Heightfield>();
};

// Joins this body (a trailer) to the body that tows it: a hitch that turns freely
// within its limits and holds the two anchors together. Placing the towing body
// in code brings this one along behind it. This body may roll on raycast wheels of
// its own (wheelRadius 0: none).
class Hitch : public Component {
 public:
  static constexpr const char* kTypeName = "Hitch";

  ObjectRef towing;          // the object whose rigid body pulls this one
  Vec3 anchor{0, 0, 3};      // the joint on this body, local, m
  Vec3 towAnchor{0, 0, -3};  // the joint on the towing body, local, m
  float maxYaw = 80;         // degrees either way
  float maxPitch = 17;
  float maxRoll = 11;

  // Wheels: `axles` axles centred on axleZ, `axleSpacing` apart.
  float wheelRadius = 0.5f;         // m
  float wheelHeight = -1;           // m, local y of the suspension's top
  float track = 2;                  // m between left and right wheels
  float axleZ = -3;                 // m, local z
  int axles = 2;
  float axleSpacing = 1.3f;         // m
  float suspensionRestLength = 0.45f;  // m
  float suspensionStiffness = 30;   // per wheel, times the body's mass, 1/s^2
  float suspensionDamping = 0.4f;   // 0..1 of critical
  float grip = 1;                   // friction coefficient of the tyres

  void Awake() override;
  void OnDestroy() override;

 private:
  friend class Physics;
  void* record_ = nullptr;
};

// What a component is told of a new solid contact.
struct Collision {
  Collider& collider;  // the collider on the far side
  GameObject& gameObject() const { return collider.gameObject(); }
};

}  // namespace engine
