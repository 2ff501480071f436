/*
 * Builds a Bullet world directly, with no engine layer, and steps it beside the engine's as a
 * baseline for its cost. The constructor lays out terrain, truck with trailer, cars, held dummy,
 * obstacles and parked bodies, then runs 600 steps to settle them. Each step first sets steering,
 * motor, brake and drag on the vehicles from their current poses, then advances Bullet by one 1/60
 * s step. Bullet keeps raw pointers to shapes, bodies, ray casters and the height array, so Impl
 * owns these on the heap and detaches them from the world before they go. The two query methods
 * only read the state the last step left.
 */
#include "raw_bullet_world.h"

#include <btBulletDynamicsCommon.h>

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace raw_bullet {
namespace {

// The engine's settings (engine/physics/bullet_world.h) and the benchmark's layout
// (bench/physics_bench.cpp), repeated here on purpose.
constexpr float kStep = 1.0f / 60.0f;
constexpr float kGravity = 9.81f;
constexpr int kSolverIterations = 10;
// The hitch gets more solver iterations than the 10 used for the rest of the world.
constexpr int kHitchIterations = 30;
constexpr float kSleep = 0.15f;
constexpr float kFriction = 0.6f;        // a Collider's default friction
constexpr float kAngularDamping = 0.05f;  // a RigidBody's default angularDrag
// One bit per collision group, so a mask is an OR of groups. Bullet lets two objects meet only if
// each one's mask holds the other's group.
constexpr int kDynamic = 1, kStatic = 2, kKinematic = 4, kTrigger = 16;
constexpr int kDynamicMask = kDynamic | kStatic | kKinematic | kTrigger;
constexpr int kRayMask = kDynamic | kStatic | kKinematic;
constexpr int kSamples = 513;
constexpr float kSpacing = 4;
// 512 gaps of 4 m make 2048 m, so x and z run from -1024 to 1024.
constexpr float kHalf = (kSamples - 1) * kSpacing / 2;
constexpr float kDeg = 3.14159265f / 180;
constexpr float kRadius = 30;  // the benchmark driver's circles

// Must stay equal to the function of the same name in physics_bench.cpp, or the two worlds drive
// over different ground.
float hill(float x, float z) { return 6 * std::sin(x / 90) * std::cos(z / 110) + 2 * std::sin(z / 37); }
btVector3 onGround(float x, float z, float up) { return {x, hill(x, z) + up, z}; }

// Finds the ground under a wheel. The two skip entries are the vehicle's own chassis and, for
// truck and trailer, the other half of the pair; a null entry excludes nothing.
struct Raycaster : btVehicleRaycaster {
  btDynamicsWorld* world = nullptr;
  const btCollisionObject* skip[2] = {nullptr, nullptr};
  void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
    struct Callback : btCollisionWorld::ClosestRayResultCallback {
      const Raycaster* self;
      Callback(const btVector3& f, const btVector3& t, const Raycaster* s) : ClosestRayResultCallback(f, t), self(s) {
        m_collisionFilterGroup = kDynamic;
        m_collisionFilterMask = kRayMask;
      }
      // Bullet's group and mask test runs first; then the skipped bodies and objects without
      // contact response are dropped, so a ray starting inside its own chassis box does not report
      // that box as ground.
      bool needsCollision(btBroadphaseProxy* proxy) const override {
        if (!ClosestRayResultCallback::needsCollision(proxy)) return false;
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return o != self->skip[0] && o != self->skip[1] && o->hasContactResponse();
      }
    } cb(from, to, this);
    world->rayTest(from, to, cb);
    if (!cb.hasHit()) return nullptr;
    auto* body = const_cast<btRigidBody*>(btRigidBody::upcast(cb.m_collisionObject));
    // btRaycastVehicle takes a null return as a wheel in the air, so a hit on something that is
    // not a rigid body counts as no ground.
    if (!body) return nullptr;
    result.m_hitPointInWorld = cb.m_hitPointWorld;
    result.m_hitNormalInWorld = cb.m_hitNormalWorld.normalized();
    result.m_distFraction = cb.m_closestHitFraction;
    return body;
  }
};

// Members are destroyed in reverse order, so the rigid body goes before the compound it points to,
// and the compound before its child box.
struct Body {
  std::unique_ptr<btBoxShape> box;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btRigidBody> body;
  float mass = 0;
};

// Has to stay at one address, since btRaycastVehicle keeps a pointer to the raycaster member. The
// motor, steering limit and centre values are filled in after vehicle() returns, and only for
// driven vehicles; drive() leaves the others before reading them.
struct Vehicle {
  Body* chassis;
  Raycaster raycaster;
  std::unique_ptr<btRaycastVehicle> vehicle;
  float motorForce, maxSpeed, maxSteer, throttle, airDrag, steerState = 0;
  bool frontDrive, driven;
  btVector3 centre;
};

btRaycastVehicle::btVehicleTuning tuning(float mass, int wheels, float stiffness, float damping, float rest,
                                         float grip) {
  btRaycastVehicle::btVehicleTuning t;
  t.m_suspensionStiffness = stiffness;
  float critical = 2 * std::sqrt(stiffness / static_cast<float>(wheels));
  t.m_suspensionCompression = damping * critical;
  t.m_suspensionDamping = std::min(1.0f, damping * 1.5f) * critical;
  t.m_maxSuspensionTravelCm = rest * 100;
  t.m_frictionSlip = grip;
  t.m_maxSuspensionForce = mass * kGravity * 3;
  return t;
}

}  // namespace

// Declaration order matters: members die in reverse, so the hitch and vehicles go before the
// bodies, the bodies before the dynamics world, and the field before the heights it reads. The
// parked list only points into bodies.
struct World::Impl {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &config};
  std::vector<float> heights;
  std::unique_ptr<btHeightfieldTerrainShape> field;
  std::unique_ptr<btRigidBody> ground;
  std::vector<std::unique_ptr<btBoxShape>> staticShapes;
  std::vector<std::unique_ptr<btRigidBody>> statics;
  std::vector<std::unique_ptr<Body>> bodies;
  std::vector<std::unique_ptr<Vehicle>> vehicles;
  std::unique_ptr<btGeneric6DofSpring2Constraint> hitch;
  std::vector<Body*> parked;

  Impl() {
    dynamics.setGravity(btVector3(0, -kGravity, 0));
    dynamics.getSolverInfo().m_numIterations = kSolverIterations;
    // Bounding boxes are refreshed for active objects only, so sleeping and static ones add no
    // such work to a step. A body therefore needs its transform set before it is added.
    dynamics.setForceUpdateAllAabbs(false);
    dynamics.setSynchronizeAllMotionStates(false);
  }
  // Detaches everything while the world is still alive, constraint and vehicles before the bodies
  // they refer to. Expects terrain() to have run, because the ground is removed without a check.
  ~Impl() {
    if (hitch) dynamics.removeConstraint(hitch.get());
    for (auto& v : vehicles) dynamics.removeVehicle(v->vehicle.get());
    for (auto& b : bodies) dynamics.removeRigidBody(b->body.get());
    for (auto& s : statics) dynamics.removeRigidBody(s.get());
    dynamics.removeRigidBody(ground.get());
  }

  void terrain() {
    heights.resize(kSamples * kSamples);
    for (int r = 0; r < kSamples; ++r)
      for (int c = 0; c < kSamples; ++c)
        heights[static_cast<size_t>(r * kSamples + c)] = hill(c * kSpacing - kHalf, r * kSpacing - kHalf);
    auto [lo, hi] = std::minmax_element(heights.begin(), heights.end());
    float minH = *lo, maxH = *hi;
    // Bullet reads the heights in place and does not copy them, so the vector must not be resized
    // or freed while the shape lives.
    field = std::make_unique<btHeightfieldTerrainShape>(kSamples, kSamples, heights.data(), 1.0f, minH, maxH, 1,
                                                        PHY_FLOAT, false);
    field->setLocalScaling(btVector3(kSpacing, 1, kSpacing));
    field->buildAccelerator();
    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, field.get());
    info.m_friction = kFriction;
    ground = std::make_unique<btRigidBody>(info);
    // Bullet centres a heightfield on the middle of its height range. Raising the body by that
    // middle puts the samples back at their true heights: a range of -8 to 6 would need an offset
    // of -1.
    ground->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, (minH + maxH) / 2, 0)));
    dynamics.addRigidBody(ground.get(), kStatic, kDynamic);
    ground->forceActivationState(ISLAND_SLEEPING);
  }

  void staticBox(btVector3 at) {
    // btBoxShape takes half extents, so this is a 2 m cube.
    staticShapes.push_back(std::make_unique<btBoxShape>(btVector3(1, 1, 1)));
    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, staticShapes.back().get());
    info.m_friction = kFriction;
    statics.push_back(std::make_unique<btRigidBody>(info));
    statics.back()->setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
    dynamics.addRigidBody(statics.back().get(), kStatic, kDynamic);
    statics.back()->forceActivationState(ISLAND_SLEEPING);
  }

  // Size is the full extent and is halved for Bullet: 2.5 x 3 x 7 becomes 1.25 x 1.5 x 3.5. A
  // kinematic body is given zero mass and inertia, so forces do not move it, and it is masked to
  // meet dynamic bodies only. The returned reference stays valid as the list grows, since the list
  // holds pointers.
  Body& body(btVector3 at, btVector3 size, float mass, bool kinematic = false) {
    auto b = std::make_unique<Body>();
    b->box = std::make_unique<btBoxShape>(size * 0.5f);
    b->compound = std::make_unique<btCompoundShape>(true, 1);
    b->compound->addChildShape(btTransform::getIdentity(), b->box.get());
    b->mass = mass;
    btVector3 inertia(0, 0, 0);
    b->compound->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(kinematic ? 0 : mass, nullptr, b->compound.get(),
                                                  kinematic ? btVector3(0, 0, 0) : inertia);
    info.m_linearSleepingThreshold = kSleep;
    info.m_angularSleepingThreshold = kSleep;
    info.m_friction = kFriction;
    info.m_angularDamping = kAngularDamping;
    b->body = std::make_unique<btRigidBody>(info);
    b->body->setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
    if (kinematic) b->body->setCollisionFlags(b->body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    dynamics.addRigidBody(b->body.get(), kinematic ? kKinematic : kDynamic, kinematic ? kDynamic : kDynamicMask);
    bodies.push_back(std::move(b));
    return *bodies.back();
  }

  Vehicle& vehicle(Body& chassis, float wheelHeight, float track, float front, float rear, float radius,
                   float rest, float stiffness, float damping, float grip, float roll, bool driven) {
    auto v = std::make_unique<Vehicle>();
    v->chassis = &chassis;
    v->raycaster.world = &dynamics;
    v->raycaster.skip[0] = chassis.body.get();
    auto t = tuning(chassis.mass, 4, stiffness, damping, rest, grip);
    v->vehicle = std::make_unique<btRaycastVehicle>(t, chassis.body.get(), &v->raycaster);
    v->vehicle->setCoordinateSystem(0, 1, 2);
    // Wheels are added front pair first, so indices 0 and 1 are the front axle and 2 and 3 the
    // rear. drive() relies on this order for steering and for choosing the driven axle.
    for (float z : {front, rear})
      for (float side : {-1.0f, 1.0f}) {
        btWheelInfo& w = v->vehicle->addWheel(btVector3(side * track / 2, wheelHeight, z), btVector3(0, -1, 0),
                                              btVector3(-1, 0, 0), rest, radius, t, driven && z == front);
        w.m_rollInfluence = roll;
      }
    // Applying a force does not wake a sleeping body in Bullet, so a chassis must be kept from
    // falling asleep.
    chassis.body->forceActivationState(DISABLE_DEACTIVATION);
    dynamics.addVehicle(v->vehicle.get());
    v->driven = driven;
    vehicles.push_back(std::move(v));
    return *vehicles.back();
  }

  // Has to run before every step, because Bullet clears the applied drag force once a step is
  // done.
  void drive() {
    for (auto& vp : vehicles) {
      Vehicle& v = *vp;
      btRigidBody& b = *v.chassis->body;
      const btTransform& pose = b.getWorldTransform();
      btVector3 f = pose.getBasis().getColumn(2);
      float speed = b.getLinearVelocity().dot(f) * 3.6f;
      const int n = v.vehicle->getNumWheels();
      float weight = v.chassis->mass * kGravity;
      if (!v.driven) {  // a trailer: rolling resistance only
        // Bullet's brake is an impulse per step, hence the factor kStep. The 2000 kg trailer
        // weighs 19620 N; 1 % over 4 wheels is about 49 N each, or 0.82 N s a step.
        for (int i = 0; i < n; ++i) v.vehicle->setBrake(0.01f * weight / static_cast<float>(n) * kStep, i);
        continue;
      }
      // The benchmark's circle driver, then the engine's steering and motor.
      btVector3 r = pose.getOrigin() - v.centre;
      r.setY(0);
      // The floor keeps the division below from being by zero at the centre of the circle.
      float d = std::max(r.length(), 1e-3f);
      btVector3 out = r / d;
      // The tangent of the circle plus a pull back onto it. On the circle, d = 30, the pull is
      // zero; at d = 45 it is -1, as strong as the tangent, so the aim is 45 degrees inward.
      btVector3 want = btVector3(out.z(), 0, -out.x()) + out * ((kRadius - d) / 15);
      float err = std::atan2(f.z() * want.x() - f.x() * want.z(), f.x() * want.x() + f.z() * want.z());
      float target = std::clamp(err * 2, -1.0f, 1.0f);
      // Steering moves at most 4 units a second, about 0.067 a step, so going from straight to
      // full lock takes 15 steps.
      float rate = 4 * kStep;
      v.steerState += std::clamp(target - v.steerState, -rate, rate);
      float atSpeed = std::clamp(std::abs(speed) / std::max(1.0f, v.maxSpeed), 0.0f, 1.0f);
      // The lock shrinks with speed: 35 degrees at rest, 24.5 at half of maxSpeed and 14 at
      // maxSpeed or above.
      float angle = v.steerState * v.maxSteer * (1 - 0.6f * atSpeed);
      for (int i = 0; i < 2; ++i) v.vehicle->setSteeringValue(angle * kDeg, i);
      float force = speed < v.maxSpeed ? v.throttle * v.motorForce : 0;
      for (int i = 0; i < n; ++i) {
        bool drivenWheel = v.frontDrive ? i < 2 : i >= 2;
        // Two wheels share the motor force: the truck's 0.5 * 20000 N gives 5000 N to each rear
        // wheel.
        v.vehicle->applyEngineForce(drivenWheel ? force / 2 : 0, i);
        v.vehicle->setBrake(0, i);
      }
      btVector3 vel = b.getLinearVelocity();
      // Drag grows with the square of the speed: 10 m/s at 0.4 gives 40 N against the motion.
      b.applyCentralForce(-vel * vel.length() * v.airDrag);
    }
  }
};

World::World(int extraCars, int parked) : impl_(std::make_unique<Impl>()) {
  Impl& w = *impl_;
  w.terrain();
  auto addCar = [&](btVector3 at) {
    Body& b = w.body(at, {1.8f, 1.4f, 4.2f}, 1200);
    Vehicle& v = w.vehicle(b, -0.35f, 1.56f, 1.35f, -1.3f, 0.34f, 0.35f, 30, 0.35f, 1.3f, 0.1f, true);
    v.motorForce = 6000, v.maxSpeed = 120, v.maxSteer = 35, v.throttle = 0.6f, v.airDrag = 0.4f, v.frontDrive = true;
    // The centre lies 30 m to the side of the start, so a car facing +z begins on its circle and
    // already along the tangent.
    v.centre = at + btVector3(kRadius, 0, 0);
  };
  // Truck, trailer, hitch.
  btVector3 truckAt = onGround(0, 0, 2.2f);
  Body& truck = w.body(truckAt, {2.5f, 3, 7}, 8000);
  Vehicle& tv = w.vehicle(truck, -1.2f, 2.1f, 2.3f, -2.1f, 0.55f, 0.45f, 25, 0.35f, 1.3f, 0.1f, true);
  tv.motorForce = 20000, tv.maxSpeed = 90, tv.maxSteer = 35, tv.throttle = 0.5f, tv.airDrag = 0.4f;
  tv.frontDrive = false;
  tv.centre = truckAt + btVector3(kRadius, 0, 0);
  Body& trailer = w.body(truckAt + btVector3(0, 0, -5.5f), {2.5f, 3, 9}, 2000);
  // Two axles 0.65 m either side of -3.2, at -2.55 and -3.85.
  Vehicle& trv = w.vehicle(trailer, -1.2f, 2.1f, -3.2f + 0.65f, -3.2f - 0.65f, 0.55f, 0.45f, 30, 0.4f, 1, 0.05f, false);
  tv.raycaster.skip[1] = trailer.body.get();
  trv.raycaster.skip[1] = truck.body.get();
  // Both frames name the same point at the start: the trailer sits 5.5 m behind, and -5.5 + 3.5 =
  // -2, so the hitch begins without strain.
  btTransform inTow(btQuaternion::getIdentity(), btVector3(0, -1.2f, -2));
  btTransform inTrailer(btQuaternion::getIdentity(), btVector3(0, -1.2f, 3.5f));
  w.hitch = std::make_unique<btGeneric6DofSpring2Constraint>(*truck.body, *trailer.body, inTow, inTrailer, RO_YXZ);
  // Equal lower and upper limits lock all three linear axes; the angular limits below leave the
  // trailer free to turn within them.
  w.hitch->setLinearLowerLimit(btVector3(0, 0, 0));
  w.hitch->setLinearUpperLimit(btVector3(0, 0, 0));
  btVector3 lim(17 * kDeg, 80 * kDeg, 11 * kDeg);
  w.hitch->setAngularLowerLimit(-lim);
  w.hitch->setAngularUpperLimit(lim);
  w.hitch->setOverrideNumSolverIterations(kHitchIterations);
  // The boxes overlap by 2.5 m along z, the truck's reaching back to -3.5 and the trailer's
  // forward to -1, so contacts between them would fight the hitch.
  truck.body->setIgnoreCollisionCheck(trailer.body.get(), true);
  trailer.body->setIgnoreCollisionCheck(truck.body.get(), true);
  w.dynamics.addConstraint(w.hitch.get(), true);
  addCar(onGround(40, 20, 1.1f));
  w.body(onGround(-40, 30, 2.2f), {2.5f, 3, 7}, 8000, true);  // the held dummy
  for (int i = 0; i < extraCars; ++i)
    addCar(onGround(-300 + 60.0f * static_cast<float>(i % 10), 200 + 60.0f * static_cast<float>(i / 10), 1.1f));
  for (int i = 0; i < 300; ++i)
    w.staticBox(onGround(-600 + 40.0f * static_cast<float>(i % 30), -500 + 45.0f * static_cast<float>(i / 30), 1));
  // Rows of 20, 12 m apart: number 45 stands at x = 560, z = -376. They start above the ground and
  // drop onto it.
  for (int i = 0; i < parked; ++i)
    w.parked.push_back(&w.body(onGround(500 + 12.0f * static_cast<float>(i % 20), -400 + 12.0f * static_cast<float>(i / 20), 2),
                               {2, 1.5f, 4}, 300));
  // Ten seconds of simulated time, as many steps as the engine's world runs, so that parked bodies
  // can come to rest and sleep before any timing.
  for (int i = 0; i < 600; ++i) step();
}

// Defined here because destroying the unique_ptr needs the complete Impl.
World::~World() = default;

void World::step() {
  impl_->drive();
  // With zero substeps allowed, Bullet takes the whole time as one variable step, so each call
  // does exactly one step with no interpolation or leftover time.
  impl_->dynamics.stepSimulation(kStep, 0, kStep);
}

// Looks at the parked bodies only, so the result can be compared with the parked count passed to
// the constructor.
int World::asleep() const {
  int n = 0;
  for (const Body* b : impl_->parked) n += b->body->getActivationState() == ISLAND_SLEEPING;
  return n;
}

// Averages speed magnitudes over driven vehicles, leaving out the trailer. Bullet updates these
// speeds during a step, so the figure belongs to the last one.
double World::meanSpeedKmh() const {
  double sum = 0;
  int n = 0;
  for (const auto& v : impl_->vehicles)
    if (v->driven) sum += std::abs(v->vehicle->getCurrentSpeedKmHour()), ++n;
  return n ? sum / n : 0;
}

}  // namespace raw_bullet
