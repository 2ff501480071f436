// Rigid bodies in the world: their compounds, kinematic switches, placement.

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/physics/bullet_world.h"

namespace engine {

void Physics::World::takeOut(BodyRec& b) {
  if (b.wheels && b.wheels->inWorld) {
    dynamics.removeVehicle(b.wheels->vehicle.get());
    b.wheels->inWorld = false;
  }
  for (auto& h : hitches)
    if ((h->trailer == &b || h->tow == &b) && h->inWorld) {
      dynamics.removeConstraint(h->joint.get());
      h->inWorld = false;
    }
  if (b.inWorld) {
    dynamics.removeRigidBody(b.body.get());
    thawAll();
  }
  b.inWorld = false;
}

// (Re)builds the compound of the body's active solid colliders; keeps the pose and
// velocities of a body that existed.
void Physics::World::buildBody(BodyRec& b) {
  takeOut(b);
  for (auto& v : vehicles)
    if (v->body == &b) v->vehicle.reset();
  for (auto& h : hitches) {
    if (h->trailer == &b || h->tow == &b) h->joint.reset();
    if (h->trailer == &b && h->wheels) h->wheels->vehicle.reset();
  }
  btVector3 linear(0, 0, 0), angular(0, 0, 0);
  bool existed = b.body != nullptr;
  btTransform objectPose = existed ? b.body->getWorldTransform() * b.com.inverse()
                                   : worldPose(b.comp->gameObject());
  if (existed) {
    linear = b.body->getLinearVelocity();
    angular = b.body->getAngularVelocity();
  }
  b.body.reset();
  b.compound = std::make_unique<btCompoundShape>(true, static_cast<int>(b.parts.size()));
  b.children.clear();
  RigidBody& rb = *b.comp;
  b.com = btTransform(btQuaternion::getIdentity(), bt(rb.centerOfMass));
  btTransform toCom = b.com.inverse();
  btTransform bodyWorldInv = worldPose(rb.gameObject()).inverse();
  for (ColliderRec* c : b.parts) {
    c->active = c->comp->gameObject().activeInHierarchy();
    c->stamp = c->comp->gameObject().transform().version();
    if (!c->active) continue;
    if (!c->built && !c->broken) buildShape(*c);
    if (!c->built) continue;
    if (c->comp->shape == ColliderShape::Mesh || c->comp->shape == ColliderShape::Terrain) {
      logOnce(*c, "meshes and terrains cannot move: put them on an object without a RigidBody");
      c->built = false;
      continue;
    }
    btTransform local = &c->comp->gameObject() == &rb.gameObject()
                            ? c->offset
                            : bodyWorldInv * worldPose(c->comp->gameObject()) * c->offset;
    b.compound->addChildShape(toCom * local, c->shape.get());
    b.children.push_back(c);
  }
  btCollisionShape* shape = b.compound.get();
  if (b.children.empty()) {
    b.placeholder = std::make_unique<btSphereShape>(kPlaceholderRadius);
    shape = b.placeholder.get();
  }
  b.mass = rb.mass > 0 && std::isfinite(rb.mass) ? rb.mass : 1;
  b.inertia = btVector3(0, 0, 0);
  shape->calculateLocalInertia(b.mass, b.inertia);
  btRigidBody::btRigidBodyConstructionInfo info(b.mass, nullptr, shape, b.inertia);
  info.m_linearDamping = std::clamp(rb.drag, 0.0f, 1.0f);
  info.m_angularDamping = std::clamp(rb.angularDrag, 0.0f, 1.0f);
  info.m_linearSleepingThreshold = kSleepLinear;
  info.m_angularSleepingThreshold = kSleepAngular;
  if (!b.children.empty()) {
    info.m_friction = b.children.front()->comp->friction;
    info.m_restitution = b.children.front()->comp->bounciness;
  }
  b.body = std::make_unique<btRigidBody>(info);
  b.body->setUserPointer(&b);
  b.body->setUserIndex(static_cast<int>(RecordKind::Body));
  markSide(*b.body,
           b.children.empty() ? 0 : b.children.size() == 1 ? static_cast<int>(b.children[0]->id) : -1,
           b.id);
  b.body->setWorldTransform(objectPose * b.com);
  b.body->setInterpolationWorldTransform(b.body->getWorldTransform());
  if (!rb.useGravity) b.body->setFlags(b.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
  b.kinematic = false;
  applyKinematic(b, rb.isKinematic());
  if (!b.kinematic) {
    b.body->setLinearVelocity(linear);
    b.body->setAngularVelocity(angular);
  }
  if (!existed) b.stamp = poseStamp(rb.gameObject());
  b.dirty = false;
}

// The recipe that keeps gravity and filters right both ways: out of the world,
// flags and mass switched, velocities cleared; back in by the caller.
void Physics::World::applyKinematic(BodyRec& b, bool kinematic) {
  // Held and let go where it was, a body is still in the triggers it was in (and
  // against what it touched): no new entry for them when it moves on.
  if (kinematic) {
    b.heldPairs.clear();
    pairs.forEach([&](uint64_t key, uint32_t last) {
      if (!touching(last)) return;
      auto hi = static_cast<uint32_t>(key >> 32), lo = static_cast<uint32_t>(key);
      for (const ColliderRec* c : b.children)
        if (c->id == hi || c->id == lo) {
          uint32_t other = c->id == hi ? lo : hi;
          auto it = colliderById.find(other);
          b.heldPairs.push_back({key, other, it == colliderById.end() ? 0 : it->second->moves});
        }
    });
  } else {
    // Unless one of the two was placed elsewhere meanwhile.
    for (const auto& p : b.heldPairs) {
      auto it = colliderById.find(p.other);
      if (it == colliderById.end() || it->second->moves != p.moves) continue;
      uint32_t& last = pairs.at(p.key);
      if (last != PairTicks::kFrozen) last = scanTick;
    }
    b.heldPairs.clear();
  }
  takeOut(b);
  btRigidBody& body = *b.body;
  int flags = body.getCollisionFlags();
  if (kinematic) {
    body.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
    body.setMassProps(0, btVector3(0, 0, 0));
    // Held bodies may sleep: they only move when placed, which wakes them.
    body.forceActivationState(ACTIVE_TAG);
  } else {
    body.setCollisionFlags(flags & ~btCollisionObject::CF_KINEMATIC_OBJECT);
    body.setMassProps(b.mass, b.inertia);
    body.updateInertiaTensor();
    body.forceActivationState(b.wheels || isHitched(b) ? DISABLE_DEACTIVATION : ACTIVE_TAG);
    body.activate(true);
  }
  body.setLinearVelocity(btVector3(0, 0, 0));
  body.setAngularVelocity(btVector3(0, 0, 0));
  body.clearForces();
  body.setInterpolationWorldTransform(body.getWorldTransform());
  b.kinematic = kinematic;
  b.wroteAsleep = false;
}

bool Physics::World::isHitched(const BodyRec& b) const {
  for (auto& h : hitches)
    if (h->trailer == &b || h->tow == &b) return true;
  return false;
}

void Physics::World::putIn(BodyRec& b) {
  if (b.inWorld) return;
  int group = b.kinematic ? kKinematicGroup : kDynamicGroup;
  int mask = b.kinematic ? kKinematicMask : kDynamicMask;
  if (b.children.empty()) mask = 0;  // a body with nothing solid meets nothing
  dynamics.addRigidBody(b.body.get(), group, mask);
  if (!b.comp->useGravity) b.body->setGravity(btVector3(0, 0, 0));
  b.inWorld = true;
}

void Physics::World::teleport(BodyRec& b, const btTransform& objectPose) {
  btRigidBody& body = *b.body;
  // A sleeper's manifolds may go before a scan sees it awake. (A held body placed
  // every frame never sleeps, so this stays off the frame's path.)
  if (!body.isActive()) thawAll();
  body.setWorldTransform(objectPose * b.com);
  body.setInterpolationWorldTransform(body.getWorldTransform());
  body.setLinearVelocity(btVector3(0, 0, 0));
  body.setAngularVelocity(btVector3(0, 0, 0));
  body.setInterpolationLinearVelocity(btVector3(0, 0, 0));
  body.setInterpolationAngularVelocity(btVector3(0, 0, 0));
  body.clearForces();
  body.activate(true);
  if (b.inWorld) dynamics.updateSingleAabb(&body);
  b.teleported = true;
  b.wroteAsleep = false;
  b.heldPairs.clear();
  b.comp->velocity_ = b.comp->angularVelocity_ = {};
}

}  // namespace engine
