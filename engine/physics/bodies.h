#pragma once

#include "engine/math/vec.h"
#include "engine/objects/component.h"

namespace engine {

class GameObject;

// A body moved by the physics. Kinematic bodies hold still where they are (and
// can be placed by code); clearing the flag hands the body back to the simulation.
class RigidBody : public Component {
 public:
  static constexpr const char* kTypeName = "RigidBody";

  float mass = 1;
  bool useGravity = true;

  bool isKinematic() const { return kinematic_; }
  void setKinematic(bool kinematic);
  Vec3 velocity() const { return velocity_; }
  void setVelocity(Vec3 v) { velocity_ = v; }

  void Awake() override;
  void OnDestroy() override;

 private:
  friend class Physics;
  friend void registerEngineComponents(class Registry&);
  bool kinematic_ = false;
  Vec3 velocity_{};
  void* body_ = nullptr;  // the physics world's own record
};

enum class ColliderShape { Box, Sphere, Capsule, Mesh, Terrain };

// A collision shape on an object; a trigger reports entries and has no contact
// response.
class Collider : public Component {
 public:
  static constexpr const char* kTypeName = "Collider";

  ColliderShape shape = ColliderShape::Box;
  Vec3 center{};
  Vec3 size{1, 1, 1};  // box
  float radius = 0.5f;  // sphere, capsule
  float height = 2;     // capsule
  bool isTrigger = false;

  // The rigid body this collider belongs to: on its object or the nearest parent.
  RigidBody* attachedRigidBody() const;

  void Awake() override;
  void OnDestroy() override;

 private:
  friend class Physics;
  void* shape_ = nullptr;
};

// What a component is told of a new solid contact.
struct Collision {
  Collider& collider;  // the collider on the far side
  GameObject& gameObject() const { return collider.gameObject(); }
};

}  // namespace engine
