// Raycast vehicles (a player's vehicle, a trailer's wheels) and the hitches that
// tow trailers.

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/physics/vehicle_controller.h"
#include "engine/physics/bullet_world.h"

namespace engine {

void* WheelRaycaster::castRay(const btVector3& from, const btVector3& to,
                              btVehicleRaycasterResult& result) {
  struct Callback : btCollisionWorld::ClosestRayResultCallback {
    const WheelRaycaster* self;
    Callback(const btVector3& f, const btVector3& t, const WheelRaycaster* s)
        : ClosestRayResultCallback(f, t), self(s) {
      m_collisionFilterGroup = kDynamicGroup;
      m_collisionFilterMask = kRayMask;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
      if (!ClosestRayResultCallback::needsCollision(proxy)) return false;
      auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
      for (const auto* s : self->skip)
        if (o == s) return false;
      return o->hasContactResponse();
    }
  } cb(from, to, this);
  world->rayTest(from, to, cb);
  if (!cb.hasHit()) return nullptr;
  auto* body = const_cast<btRigidBody*>(btRigidBody::upcast(cb.m_collisionObject));
  if (!body) return nullptr;
  result.m_hitPointInWorld = cb.m_hitPointWorld;
  result.m_hitNormalInWorld = cb.m_hitNormalWorld.normalized();
  result.m_distFraction = cb.m_closestHitFraction;
  return body;
}

// ---- vehicles ----

void Physics::World::addWheel(VehicleRec& v, Vec3 objectPoint, float restLength,
                              float radius, const btRaycastVehicle::btVehicleTuning& tuning,
                              bool front, float roll) {
  btVector3 cs = b_comToLocal(*v.body, objectPoint);
  btWheelInfo& w = v.vehicle->addWheel(cs, btVector3(0, -1, 0), btVector3(-1, 0, 0), restLength,
                                       radius, tuning, front);
  w.m_rollInfluence = roll;
}

btVector3 Physics::World::b_comToLocal(const BodyRec& b, Vec3 objectPoint) {
  return b.com.inverse() * bt(objectPoint);
}

btRaycastVehicle::btVehicleTuning Physics::World::tuningFor(float mass, int wheels,
                                                            float stiffness, float damping,
                                                            float restLength, float grip) {
  btRaycastVehicle::btVehicleTuning t;
  t.m_suspensionStiffness = stiffness;
  float critical = 2 * std::sqrt(stiffness / static_cast<float>(wheels));
  t.m_suspensionCompression = damping * critical;
  t.m_suspensionDamping = std::min(1.0f, damping * 1.5f) * critical;
  t.m_maxSuspensionTravelCm = restLength * 100;
  t.m_frictionSlip = grip;
  // A fixed cap in newtons: well above a wheel's share of the weight, so a heavy
  // chassis rides instead of sinking onto its belly.
  t.m_maxSuspensionForce = mass * kGravity * 3;
  return t;
}

// The wheels' rays pass through the vehicle's own body and what it is hitched to.
void Physics::World::refreshSkips(VehicleRec& v) {
  BodyRec& b = *v.body;
  v.raycaster.world = &dynamics;
  v.raycaster.skip[0] = b.body.get();
  v.raycaster.skip[1] = v.raycaster.skip[2] = nullptr;
  int n = 1;
  for (auto& h : hitches) {
    if (n >= 3) break;
    if (h->tow == &b && h->trailer && h->trailer->body) v.raycaster.skip[n++] = h->trailer->body.get();
    else if (h->trailer == &b && h->tow && h->tow->body) v.raycaster.skip[n++] = h->tow->body.get();
  }
}

void Physics::World::buildVehicle(VehicleRec& v) {
  BodyRec& b = *v.body;
  if (v.controller) {
    VehicleController& c = *v.controller;
    auto tuning = tuningFor(b.mass, 4, c.suspensionStiffness, c.suspensionDamping,
                            c.suspensionRestLength, c.grip);
    v.vehicle = std::make_unique<btRaycastVehicle>(tuning, b.body.get(), &v.raycaster);
    v.vehicle->setCoordinateSystem(0, 1, 2);
    float x = c.track / 2;
    for (float side : {-1.0f, 1.0f})
      addWheel(v, {side * x, c.wheelHeight, c.frontAxle}, c.suspensionRestLength, c.wheelRadius,
               tuning, true, c.rollInfluence);
    for (float side : {-1.0f, 1.0f})
      addWheel(v, {side * x, c.wheelHeight, c.rearAxle}, c.suspensionRestLength, c.wheelRadius,
               tuning, false, c.rollInfluence);
    v.frontWheels = 2;
  } else {
    Hitch& h = *v.trailer;
    int wheels = 2 * h.axles;
    auto tuning = tuningFor(b.mass, std::max(wheels, 1), h.suspensionStiffness,
                            h.suspensionDamping, h.suspensionRestLength, h.grip);
    v.vehicle = std::make_unique<btRaycastVehicle>(tuning, b.body.get(), &v.raycaster);
    v.vehicle->setCoordinateSystem(0, 1, 2);
    float first = h.axleZ + h.axleSpacing * static_cast<float>(h.axles - 1) / 2;
    for (int a = 0; a < h.axles; ++a)
      for (float side : {-1.0f, 1.0f})
        addWheel(v, {side * h.track / 2, h.wheelHeight, first - h.axleSpacing * static_cast<float>(a)},
                 h.suspensionRestLength, h.wheelRadius, tuning, false, 0.05f);
    v.frontWheels = 0;
  }
  if (!b.kinematic) b.body->forceActivationState(DISABLE_DEACTIVATION);
  b.comp->wheels_.assign(static_cast<size_t>(v.vehicle->getNumWheels()), WheelState{});
}

void Physics::World::syncVehicle(VehicleRec& v, bool wanted) {
  if (!v.body || !v.body->body) return;
  if (!v.vehicle) {
    if (!wanted) return;
    buildVehicle(v);
  }
  refreshSkips(v);
  bool in = wanted && v.body->inWorld && !v.body->kinematic;
  if (in && !v.inWorld) {
    dynamics.addVehicle(v.vehicle.get());
    v.vehicle->resetSuspension();
    v.inWorld = true;
  } else if (!in && v.inWorld) {
    dynamics.removeVehicle(v.vehicle.get());
    v.inWorld = false;
  }
  if (v.body->teleported && v.vehicle) {
    v.vehicle->resetSuspension();
    for (int i = 0; i < v.vehicle->getNumWheels(); ++i) {
      btWheelInfo& w = v.vehicle->getWheelInfo(i);
      w.m_deltaRotation = 0;
      w.m_rotation = 0;
    }
  }
}

// Inputs of the player's vehicles and the drag of the wheels, once per tick.
void Physics::World::driveVehicles(float dt) {
  for (auto& vp : vehicles) {
    VehicleRec& v = *vp;
    if (!v.inWorld) continue;
    VehicleController& c = *v.controller;
    btRaycastVehicle& rv = *v.vehicle;
    btRigidBody& body = *v.body->body;
    // As of now (a placement or a push since the last step counts), km/h forward.
    float speed = body.getLinearVelocity().dot(body.getWorldTransform().getBasis().getColumn(2)) * 3.6f;
    float target = std::clamp(c.steeringInput(), -1.0f, 1.0f);
    float rate = std::max(0.0f, c.steerSpeed) * dt;
    c.steerState_ += std::clamp(target - c.steerState_, -rate, rate);
    float atSpeed = std::clamp(std::abs(speed) / std::max(1.0f, c.maxSpeed), 0.0f, 1.0f);
    float angle = c.steerState_ * c.maxSteerAngle * (1 - 0.6f * atSpeed);

    float throttle = std::clamp(c.throttle, -1.0f, 1.0f);
    float brake = std::clamp(c.brake, 0.0f, 1.0f);
    // Pressing against the direction of travel brakes first.
    if (throttle < 0 && speed > 2) brake = std::max(brake, -throttle), throttle = 0;
    if (throttle > 0 && speed < -2) brake = std::max(brake, throttle), throttle = 0;
    if (brake > 0 && std::abs(speed) > kAssistSpeed) angle = assistSteering(v, angle, brake, speed, dt);
    for (int i = 0; i < v.frontWheels; ++i) rv.setSteeringValue(angle * kDegToRad, i);
    c.steerAngle_ = angle;
    v.braking = brake;
    c.braking_ = brake;
    c.reversing_ = brake == 0 && throttle < 0;
    float force = 0;
    if (brake == 0) {
      if (throttle > 0 && speed < c.maxSpeed) force = throttle * c.motorForce;
      if (throttle < 0 && speed > -c.maxSpeed / 4) force = throttle * c.motorForce * 0.6f;
    }
    const int n = rv.getNumWheels();
    float weight = v.body->mass * kGravity;
    float perWheelBrake = brake * c.brakeForce / static_cast<float>(n);
    // Off the gas a vehicle slows as if in gear, and stopped it holds on a slope.
    if (throttle == 0 && brake == 0)
      perWheelBrake = (std::abs(speed) < kParkSpeed ? kParkBrake : kCoastBrake) * weight /
                      static_cast<float>(n);
    for (int i = 0; i < n; ++i) {
      bool driven = c.frontWheelDrive ? i < 2 : i >= 2;
      rv.applyEngineForce(driven ? force / 2 : 0, i);
      rv.setBrake(antiLock(rv.getWheelInfo(i), perWheelBrake * dt, dt), i);
    }
    btVector3 vel = body.getLinearVelocity();
    if (throttle == 0 && std::abs(speed) < kHoldSpeed) vel = holdStill(body);
    float airDrag = std::max(0.0f, c.airDrag);
    if (airDrag > 0) body.applyCentralForce(-vel * vel.length() * airDrag);
  }
  for (auto& hp : hitches) {
    HitchRec& h = *hp;
    if (!h.wheels || !h.wheels->inWorld) continue;
    btRaycastVehicle& rv = *h.wheels->vehicle;
    const int n = rv.getNumWheels();
    if (n == 0) continue;
    bool towHolds = true;
    float towBraking = 0;  // g the tow's brakes give, as of this tick
    if (h.tow && h.tow->wheels && h.tow->wheels->controller && h.tow->wheels->inWorld) {
      const VehicleController& c = *h.tow->wheels->controller;
      towHolds = c.throttle == 0;
      towBraking = h.tow->wheels->braking * c.brakeForce / (h.tow->mass * kGravity);
    }
    float speed = std::abs(rv.getCurrentSpeedKmHour());
    float weight = h.trailer->mass * kGravity;
    float g = towHolds && speed < kParkSpeed ? kParkBrake : kTrailerRolling;
    // The trailer's brakes work with the tow's, so it never pushes the tow round.
    g = std::max(g, towBraking * kTrailerBrakeLead);
    float share = g * weight / static_cast<float>(n);
    for (int i = 0; i < n; ++i) rv.setBrake(antiLock(rv.getWheelInfo(i), share * dt, dt), i);
    if (towHolds && speed < kHoldSpeed) holdStill(*h.trailer->body);
  }
}

// Anti-lock: a wheel's brake never takes more than its grip gives, so a braked
// wheel still rolls and steers instead of sliding. The grip impulse is the one the
// raycast vehicle uses (suspension force x step x friction); a wheel in the air or
// just landed keeps the brake asked for.
float Physics::World::antiLock(const btWheelInfo& w, float impulse, float dt) {
  const float grip = w.m_wheelsSuspensionForce * dt * w.m_frictionSlip * kAntiLockGrip;
  if (!w.m_raycastInfo.m_isInContact || grip <= 0) return impulse;
  return std::min(impulse, grip);
}

// Stability assist while braking hard above kAssistSpeed: the front wheels turn no
// further than keeps the yaw rate at kAssistYawRate, and a yaw moment (what braking
// one side harder would give) takes back any excess, so the tyres keep their grip
// for braking and a trailer never swings the tow round. Returns the steering angle,
// degrees.
float Physics::World::assistSteering(VehicleRec& v, float angle, float brake, float speed,
                                     float dt) {
  const VehicleController& c = *v.controller;
  btRigidBody& body = *v.body->body;
  const float wheelbase = std::max(0.5f, std::abs(c.frontAxle - c.rearAxle));
  const float mps = std::abs(speed) / 3.6f;
  const float hold = std::atan(kAssistYawRate * wheelbase / mps) / kDegToRad;
  const float limit = std::abs(angle) + (hold - std::abs(angle)) * brake;
  if (std::abs(angle) > limit) angle = std::copysign(limit, angle);
  const btVector3 up = body.getWorldTransform().getBasis().getColumn(1);
  const float yawRate = body.getAngularVelocity().dot(up);
  const float excess = std::abs(yawRate) - kAssistYawRate;
  if (excess > 0) {
    // The moment that would stop the excess in one step, no more than one side's brakes.
    const btVector3 perRad = body.getInvInertiaTensorWorld().inverse() * up;
    const float needed = perRad.dot(up) * excess * brake / dt;
    const float most = kAssistMoment * v.body->mass * kGravity * c.track;
    body.applyTorque(up * -std::copysign(std::min(needed, most), yawRate));
  }
  return angle;
}

// A stopped vehicle with its brakes on stays put: the wheels' friction works on
// velocity alone and lets a steady push (a trailer settling on its hitch) creep.
btVector3 Physics::World::holdStill(btRigidBody& body) {
  btVector3 vel = body.getLinearVelocity();
  btVector3 fwd = body.getWorldTransform().getBasis().getColumn(2);
  vel -= fwd * fwd.dot(vel);
  body.setLinearVelocity(vel);
  return vel;
}

// ---- hitches ----

btTransform Physics::World::trailerPoseBehind(const HitchRec& h,
                                              const btTransform& towObjectPose) const {
  // The trailer lines up with the tow, its anchor on the tow's anchor.
  btTransform anchorOnTow = towObjectPose * btTransform(btQuaternion::getIdentity(), bt(h.comp->towAnchor));
  return anchorOnTow * btTransform(btQuaternion::getIdentity(), -bt(h.comp->anchor));
}

void Physics::World::buildJoint(HitchRec& h) {
  BodyRec& tow = *h.tow;
  BodyRec& tr = *h.trailer;
  btTransform inTow = tow.com.inverse() * btTransform(btQuaternion::getIdentity(), bt(h.comp->towAnchor));
  btTransform inTrailer = tr.com.inverse() * btTransform(btQuaternion::getIdentity(), bt(h.comp->anchor));
  h.joint = std::make_unique<btGeneric6DofSpring2Constraint>(*tow.body, *tr.body, inTow, inTrailer, RO_YXZ);
  h.joint->setLinearLowerLimit(btVector3(0, 0, 0));
  h.joint->setLinearUpperLimit(btVector3(0, 0, 0));
  btVector3 lim(h.comp->maxPitch * kDegToRad, h.comp->maxYaw * kDegToRad, h.comp->maxRoll * kDegToRad);
  h.joint->setAngularLowerLimit(-lim);
  h.joint->setAngularUpperLimit(lim);
  h.joint->setOverrideNumSolverIterations(kHitchIterations);
  tow.body->setIgnoreCollisionCheck(tr.body.get(), true);
  tr.body->setIgnoreCollisionCheck(tow.body.get(), true);
}

void Physics::World::syncHitch(HitchRec& h) {
  if (!h.trailer || !h.trailer->body) return;
  BodyRec& tr = *h.trailer;
  bool towReady = h.tow && h.tow->body;
  // Placing the towing body brings the trailer along, held or not.
  if (towReady && h.tow->teleported) {
    btTransform towObject = h.tow->body->getWorldTransform() * h.tow->com.inverse();
    btTransform pose = trailerPoseBehind(h, towObject);
    teleport(tr, pose);
    placeObject(tr.comp->gameObject(), pose);
    tr.stamp = poseStamp(tr.comp->gameObject());
  }
  bool wanted = towReady && h.tow->inWorld && tr.inWorld && !(h.tow->kinematic && tr.kinematic);
  if (wanted && !h.joint) {
    // A trailer that starts away from its hitch is brought to it, not yanked.
    btTransform towObject = h.tow->body->getWorldTransform() * h.tow->com.inverse();
    btTransform trObject = tr.body->getWorldTransform() * tr.com.inverse();
    btVector3 gap = towObject * bt(h.comp->towAnchor) - trObject * bt(h.comp->anchor);
    if (gap.length() > kHitchSnap) {
      btTransform pose = trailerPoseBehind(h, towObject);
      teleport(tr, pose);
      placeObject(tr.comp->gameObject(), pose);
      tr.stamp = poseStamp(tr.comp->gameObject());
    }
    buildJoint(h);
  }
  if (wanted && !h.inWorld) {
    dynamics.addConstraint(h.joint.get(), true);
    h.inWorld = true;
  } else if (!wanted && h.inWorld) {
    dynamics.removeConstraint(h.joint.get());
    h.inWorld = false;
  }
  if (h.wheels && h.comp->axles > 0 && h.comp->wheelRadius > 0) {
    h.wheels->body = &tr;
    if (!tr.wheels) tr.wheels = h.wheels.get();
    // A body that drives on wheels of its own keeps them.
    if (tr.wheels == h.wheels.get())
      syncVehicle(*h.wheels, tr.comp->gameObject().activeInHierarchy());
  }
}

void Physics::World::dropHitch(HitchRec& h) {
  if (h.inWorld) dynamics.removeConstraint(h.joint.get());
  h.inWorld = false;
  h.joint.reset();
  if (h.wheels) {
    if (h.wheels->inWorld) dynamics.removeVehicle(h.wheels->vehicle.get());
    h.wheels->inWorld = false;
    h.wheels->vehicle.reset();
    if (h.trailer && h.trailer->wheels == h.wheels.get()) h.trailer->wheels = nullptr;
  }
}

// ---- Physics ----

void Physics::add(VehicleController& vehicle) {
  if (vehicle.record_) return;
  auto rec = std::make_unique<VehicleRec>();
  rec->controller = &vehicle;
  vehicle.record_ = rec.get();
  world_->vehicles.push_back(std::move(rec));
  world_->structureDirty = true;
}

void Physics::remove(VehicleController& vehicle) {
  auto* rec = static_cast<VehicleRec*>(vehicle.record_);
  if (!rec) return;
  World& w = *world_;
  if (rec->inWorld) w.dynamics.removeVehicle(rec->vehicle.get());
  if (rec->body && rec->body->wheels == rec) rec->body->wheels = nullptr;
  if (rec->body) rec->body->comp->wheels_.clear();
  vehicle.record_ = nullptr;
  std::erase_if(w.vehicles, [&](const auto& p) { return p.get() == rec; });
}

void Physics::add(Hitch& hitch) {
  if (hitch.record_) return;
  auto rec = std::make_unique<HitchRec>();
  rec->comp = &hitch;
  rec->wheels = std::make_unique<VehicleRec>();
  rec->wheels->trailer = &hitch;
  hitch.record_ = rec.get();
  world_->hitches.push_back(std::move(rec));
  world_->structureDirty = true;
}

void Physics::remove(Hitch& hitch) {
  auto* rec = static_cast<HitchRec*>(hitch.record_);
  if (!rec) return;
  World& w = *world_;
  w.dropHitch(*rec);
  if (rec->trailer) rec->trailer->comp->wheels_.clear();
  hitch.record_ = nullptr;
  std::erase_if(w.hitches, [&](const auto& p) { return p.get() == rec; });
}

}  // namespace engine
