// The simulation behind Physics, on Bullet (single precision). Bullet stays inside
// engine/physics: the rest of the engine and the game see only bodies.h and physics.h.
//
// Each frame, before the fixed steps, the world catches up with the scene (sync):
// new and removed components, activation, kinematic switches, and transforms that
// code wrote since the physics last did (a transform's version tells them apart).
// After the steps it writes the simulated poses back and delivers the entries that
// the steps found, never from inside Bullet's callbacks.
//
// This file: the frame (sync, ticks, pose write-back), the structure and the
// Physics calls; the rest of the world is split by concept (see bullet_world.h).

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/log/log.h"
#include "engine/objects/game_object.h"
#include "engine/physics/vehicle_controller.h"
#include "engine/physics/bullet_world.h"

namespace engine {

namespace {
// Before main, so that Bullet never frees a block another allocator gave it.
[[maybe_unused]] const bool kBulletMemoryInstalled = installBulletMemory();
}  // namespace

Physics::World::World(Log& l) : log(l) {
  dynamics.setGravity(btVector3(0, -kGravity, 0));
  dynamics.getSolverInfo().m_numIterations = kSolverIterations;
  dynamics.setForceUpdateAllAabbs(false);  // static colliders are updated when moved
  dynamics.setSynchronizeAllMotionStates(false);
}

Physics::World::~World() {
  // Components may already be gone: only Bullet's objects are touched here.
  for (auto& h : hitches)
    if (h->inWorld) dynamics.removeConstraint(h->joint.get());
  for (auto& v : vehicles)
    if (v->inWorld) dynamics.removeVehicle(v->vehicle.get());
  for (auto& h : hitches)
    if (h->wheels && h->wheels->inWorld) dynamics.removeVehicle(h->wheels->vehicle.get());
  for (auto& b : bodies)
    if (b->inWorld) dynamics.removeRigidBody(b->body.get());
  for (auto& c : colliders)
    if (c->inWorld) dynamics.removeRigidBody(c->object.get());
  for (auto& s : staticParts) dynamics.removeRigidBody(s->object.get());
}

// ---- structure ----

void Physics::World::assignColliders() {
  for (auto& cp : colliders) {
    ColliderRec& c = *cp;
    c.attached = recordOf(c.comp->attachedRigidBody());
    if (c.object) markSide(*c.object, static_cast<int>(c.id), c.attached ? c.attached->id : 0);
    BodyRec* owner = c.comp->isTrigger ? nullptr : c.attached;
    if (owner == c.owner) continue;
    if (c.owner) {
      std::erase(c.owner->parts, &c);
      c.owner->dirty = true;
    }
    dropStandalone(c);
    c.owner = owner;
    if (owner) {
      auto& parts = owner->parts;
      parts.insert(std::upper_bound(parts.begin(), parts.end(), &c,
                                    [](ColliderRec* a, ColliderRec* x) { return a->id < x->id; }),
                   &c);
      owner->dirty = true;
    }
  }
  for (auto& vp : vehicles) {
    VehicleRec& v = *vp;
    BodyRec* body = recordOf(v.controller->gameObject().tryGet<RigidBody>());
    if (body == v.body) continue;
    if (v.inWorld) dynamics.removeVehicle(v.vehicle.get());
    v.inWorld = false;
    v.vehicle.reset();
    if (v.body) v.body->wheels = nullptr;
    v.body = body;
    if (body) body->wheels = &v;
  }
  for (auto& hp : hitches) {
    HitchRec& h = *hp;
    BodyRec* trailer = recordOf(h.comp->gameObject().tryGet<RigidBody>());
    GameObject* towObject = h.comp->towing.get();
    BodyRec* tow = towObject ? recordOf(towObject->tryGet<RigidBody>()) : nullptr;
    if (tow == trailer) tow = nullptr;
    h.towObject = towObject;
    if (trailer == h.trailer && tow == h.tow) continue;
    dropHitch(h);
    h.trailer = trailer;
    h.tow = tow;
    if (trailer && trailer->wheels == nullptr && h.wheels) trailer->wheels = h.wheels.get();
    if (h.wheels) h.wheels->body = trailer;
  }
}

// ---- the frame ----

void Physics::World::sync() {
  for (auto& h : hitches)
    if (h->comp->towing.get() != h->towObject) structureDirty = true;
  const unsigned seen = changes.count;
  if (!structureDirty && !fullSync && seen == seenChanges) {
    // Nothing physics reads from the scene changed since it last looked: only the
    // bodies on the move need their frame's start (a sleeper's was kept when it
    // fell asleep), and only what rides on a body can have moved.
    for (Simulated& s : simulated)
      if (!s.resting) s.rec->frameStart = s.body->getWorldTransform().getOrigin();
    for (auto& h : hitches) syncHitch(*h);
    for (auto& v : vehicles) syncVehicle(*v, v->controller->gameObject().activeInHierarchy());
    for (ColliderRec* c : followers) syncStandalone(*c);
    if (standalonePending)
      for (auto& c : colliders)
        if (!c->owner && !c->attached) syncStandalone(*c);
    return;
  }
  if (structureDirty) {
    assignColliders();
    structureDirty = false;
  }
  // Their changes count from now on: a pose written below reaches the next sync.
  auto watchUp = [this](GameObject& from) {
    for (GameObject* p = &from; p; p = p->parent()) p->transform().watch(changes);
  };
  bool teleportedAny = false, nested = false;
  for (auto& bp : bodies) {
    BodyRec& b = *bp;
    b.teleported = false;
    GameObject& o = b.comp->gameObject();
    watchUp(o);
    for (GameObject* p = o.parent(); p && !nested; p = p->parent())
      nested = p->tryGet<RigidBody>() != nullptr;
    for (ColliderRec* c : b.parts) {
      GameObject& co = c->comp->gameObject();
      watchUp(co);
      if (co.activeInHierarchy() != c->active ||
          (&co != &o && co.transform().version() != c->stamp))
        b.dirty = true;
    }
    if (b.dirty) buildBody(b);
    unsigned s = poseStamp(o);
    if (s != b.stamp) {
      b.stamp = s;
      teleport(b, worldPose(o));
      b.lost = false;
      teleportedAny = true;
    }
    if (b.comp->isKinematic() != b.kinematic) applyKinematic(b, b.comp->isKinematic());
    bool active = o.activeInHierarchy() && !b.lost;
    if (active && !b.inWorld) putIn(b);
    if (!active && b.inWorld) takeOut(b);
    b.frameStart = b.body->getWorldTransform().getOrigin();
  }
  for (auto& h : hitches) syncHitch(*h);
  for (auto& v : vehicles) syncVehicle(*v, v->controller->gameObject().activeInHierarchy());
  followers.clear();
  standalonePending = false;
  for (auto& c : colliders) {
    if (c->owner) continue;
    watchUp(c->comp->gameObject());
    syncStandalone(*c);
    if (c->attached)
      followers.push_back(c.get());
    else if (!c->object && !c->broken && c->comp->gameObject().activeInHierarchy())
      standalonePending = true;
  }
  simulated.clear();
  for (auto& bp : bodies) {
    BodyRec& b = *bp;
    if (!b.inWorld || b.kinematic) {
      b.comp->sleeping_ = false;
      continue;
    }
    simulated.push_back({b.body.get(), &b, b.wroteAsleep && b.wroteRest});
  }
  // A teleport is told to the hitches and vehicles in the sync after it too; a body
  // below another moves whenever that one does.
  fullSync = teleportedAny || nested;
  seenChanges = seen;
}

void Physics::World::tick(float dt) {
  driveVehicles(dt);
  dynamics.stepSimulation(dt, 0, dt);
  scanContacts();
}

void Physics::World::writeBack(float seconds) {
  // Its own writes below need no catching up with, unless code wrote before them.
  const bool caughtUp = changes.count == seenChanges;
  for (Simulated& s : simulated) {
    btRigidBody& body = *s.body;
    bool asleep = body.getActivationState() == ISLAND_SLEEPING;
    if (asleep && s.resting) continue;
    BodyRec& b = *s.rec;
    if (!b.inWorld) continue;  // fell out earlier in this frame's list
    RigidBody& rb = *b.comp;
    if (asleep) b.frameStart = body.getWorldTransform().getOrigin();  // it stays there
    if (asleep && b.wroteAsleep) {
      // Asleep since an earlier frame: it stood still (Bullet zeroes a sleeper's
      // velocities), so its component needs writing once more at most.
      if (!b.wroteRest) {
        rb.velocity_ = rb.angularVelocity_ = {};
        b.wroteRest = true;
      }
      s.resting = true;
      continue;
    }
    b.wroteRest = false;
    s.resting = false;
    rb.sleeping_ = asleep;
    // The motion over the frame: the solver's velocity of a body resting on its
    // suspension still carries the last step's gravity.
    rb.velocity_ = vec((body.getWorldTransform().getOrigin() - b.frameStart) / seconds);
    rb.angularVelocity_ = vec(body.getAngularVelocity());
    b.wroteAsleep = asleep;
    GameObject& o = rb.gameObject();
    placeObject(o, body.getWorldTransform() * b.com.inverse());
    b.stamp = poseStamp(o);
    Vec3 p = o.transform().position();
    if (p.y < kFallLimit || std::abs(p.x) > kWorldLimit || std::abs(p.z) > kWorldLimit ||
        !std::isfinite(p.x + p.y + p.z)) {
      // Nothing would ever stop it; far out, Bullet itself gives up on it noisily.
      b.lost = true;
      takeOut(b);
      fullSync = true;
      rb.sleeping_ = false;
      rb.velocity_ = rb.angularVelocity_ = {};
      log.error("RigidBody on '" + o.name() + "' fell out of the world at (" +
                         std::to_string(p.x) + ", " + std::to_string(p.y) + ", " +
                         std::to_string(p.z) + "): held there until placed again");
    }
  }
  if (caughtUp) seenChanges = changes.count;
  // Where the wheels stand after the steps, worked out from the chassis as Bullet
  // does at the start of a step, leaving Bullet's own wheel state as it is. Our
  // wheels hang along -y with their axles along -x, so a wheel's frame is the
  // chassis turned by its steering about the up axis, then by its spin about the axle.
  auto wheels = [](VehicleRec& v) {
    if (!v.inWorld) return;
    auto& out = v.body->comp->wheels_;
    const int n = v.vehicle->getNumWheels();
    out.resize(static_cast<size_t>(n));
    const btTransform& chassis = v.body->body->getWorldTransform();
    const btQuaternion turn = chassis.getRotation();
    for (int i = 0; i < n; ++i) {
      const btWheelInfo& w = v.vehicle->getWheelInfo(i);
      btVector3 down = chassis.getBasis() * w.m_wheelDirectionCS;
      btVector3 centre = chassis(w.m_chassisConnectionPointCS) + down * w.m_raycastInfo.m_suspensionLength;
      btQuaternion frame = turn * btQuaternion(-w.m_wheelDirectionCS, w.m_steering) *
                           btQuaternion(w.m_wheelAxleCS, -w.m_rotation);
      out[static_cast<size_t>(i)] = {vec(centre), quat(frame), w.m_raycastInfo.m_isInContact};
    }
  };
  for (auto& v : vehicles) {
    if (v->inWorld) {
      v->controller->speed_ = v->vehicle->getCurrentSpeedKmHour();
      wheels(*v);
    } else {
      v->controller->speed_ = 0;
    }
  }
  for (auto& h : hitches)
    if (h->wheels) wheels(*h->wheels);
}

// ---- Physics ----

Physics::Physics(Log& log, Guard guard)
    : guard_(std::move(guard)), world_(std::make_unique<World>(log)) {}
Physics::~Physics() = default;

void Physics::add(RigidBody& body) {
  if (body.record_) return;
  auto rec = std::make_unique<BodyRec>();
  rec->comp = &body;
  rec->id = world_->nextId++;
  body.record_ = rec.get();
  world_->bodies.push_back(std::move(rec));
  world_->structureDirty = true;
}

void Physics::remove(RigidBody& body) {
  auto* rec = static_cast<BodyRec*>(body.record_);
  if (!rec) return;
  World& w = *world_;
  w.takeOut(*rec);
  for (auto& v : w.vehicles)
    if (v->body == rec) {
      v->vehicle.reset();
      v->body = nullptr;
    }
  for (auto& h : w.hitches)
    if (h->trailer == rec || h->tow == rec) {
      w.dropHitch(*h);
      if (h->trailer == rec) h->trailer = nullptr;
      if (h->tow == rec) h->tow = nullptr;
      if (h->wheels) h->wheels->body = h->trailer;
    }
  for (ColliderRec* c : rec->parts) c->owner = nullptr;
  for (auto& c : w.colliders)
    if (c->attached == rec) {
      c->attached = nullptr;
      if (c->object) markSide(*c->object, static_cast<int>(c->id), 0);
    }
  body.record_ = nullptr;
  std::erase_if(w.bodies, [&](const auto& p) { return p.get() == rec; });
  w.structureDirty = true;
}

void Physics::add(Collider& collider) {
  if (collider.record_) return;
  auto rec = std::make_unique<ColliderRec>();
  rec->comp = &collider;
  rec->id = world_->nextId++;
  collider.record_ = rec.get();
  world_->colliderById[rec->id] = rec.get();
  world_->colliders.push_back(std::move(rec));
  world_->structureDirty = true;
}

void Physics::remove(Collider& collider) {
  auto* rec = static_cast<ColliderRec*>(collider.record_);
  if (!rec) return;
  World& w = *world_;
  w.dropStandalone(*rec);
  if (rec->owner) {
    std::erase(rec->owner->parts, rec);
    // The compound still points at this shape: rebuild it now.
    if (rec->owner->body) w.buildBody(*rec->owner);
    rec->owner->dirty = true;
  }
  w.colliderById.erase(rec->id);
  collider.record_ = nullptr;
  std::erase_if(w.colliders, [&](const auto& p) { return p.get() == rec; });
  w.structureDirty = true;
}

void Physics::kinematicChanged(RigidBody&) {
  // Taken up at the next sync, so a body switched twice in a frame just stays.
  world_->fullSync = true;
}

void Physics::velocityChanged(RigidBody& body) {
  auto* rec = static_cast<BodyRec*>(body.record_);
  if (!rec || !rec->body || rec->kinematic) return;
  rec->body->setLinearVelocity(bt(body.velocity()));
  rec->body->activate(true);
}

void Physics::step(float gameDelta) {
  World& w = *world_;
  w.entries.clear();
  steps_ = 0;
  w.sync();
  if (gameDelta > 0 && std::isfinite(gameDelta)) accumulator_ += gameDelta;
  while (accumulator_ >= kFixedStep && steps_ < kMaxStepsPerFrame) {
    accumulator_ -= kFixedStep;
    w.tick(kFixedStep);
    ++steps_;
  }
  if (steps_ == kMaxStepsPerFrame) accumulator_ = 0;  // a slow frame does not snowball
  if (steps_ == 0) return;
  w.writeBack(static_cast<float>(steps_) * kFixedStep);
  w.deliverEntries(*this);
}

std::optional<RayHit> Physics::raycast(Vec3 origin, Vec3 direction, float maxDistance) {
  World& w = *world_;
  w.sync();
  float len = direction.length();
  if (!(len > 0) || !(maxDistance > 0)) return std::nullopt;
  btVector3 from = bt(origin), to = bt(origin + direction * (maxDistance / len));
  btCollisionWorld::ClosestRayResultCallback cb(from, to);
  cb.m_collisionFilterGroup = kDynamicGroup;
  cb.m_collisionFilterMask = kRayMask;
  w.dynamics.rayTest(from, to, cb);
  if (!cb.hasHit()) return std::nullopt;
  RayHit hit;
  hit.point = vec(cb.m_hitPointWorld);
  hit.normal = vec(cb.m_hitNormalWorld.normalized());
  hit.distance = cb.m_closestHitFraction * maxDistance;
  if (ColliderRec* c = w.colliderAt(cb.m_collisionObject, -1)) hit.collider = c->comp;
  return hit;
}

}  // namespace engine
