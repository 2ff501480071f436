// Internal: only engine/physics/*.cpp include this, so Bullet headers may appear here.
// The world behind Physics, its records and the conversions between our math and Bullet's.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include "engine/log/log.h"
#include "engine/objects/game_object.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics.h"

namespace engine {

inline constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;

// Collision filter groups. Held (kinematic) bodies meet only moving ones, so a
// vehicle parked inside a trigger volume does not enter it; triggers meet only
// moving bodies.
inline constexpr int kDynamicGroup = 1;
inline constexpr int kStaticGroup = 2;
inline constexpr int kKinematicGroup = 4;
inline constexpr int kTriggerGroup = 16;
inline constexpr int kDynamicMask = kDynamicGroup | kStaticGroup | kKinematicGroup | kTriggerGroup;
inline constexpr int kStaticMask = kDynamicGroup;
inline constexpr int kKinematicMask = kDynamicGroup;
inline constexpr int kTriggerMask = kDynamicGroup;
inline constexpr int kRayMask = kDynamicGroup | kStaticGroup | kKinematicGroup;

inline constexpr int kSolverIterations = 10;
inline constexpr size_t kRearmTicks = 12;      // 0.2 s apart before touching again is a new entry
inline constexpr int kHitchIterations = 30;    // the hitch stretches with fewer
inline constexpr float kSleepLinear = 0.15f;   // m/s under which a body may fall asleep
inline constexpr float kSleepAngular = 0.15f;  // rad/s
inline constexpr float kHoldSpeed = 2;         // km/h under which a braked vehicle holds still
inline constexpr float kParkSpeed = 2;         // km/h under which a vehicle left alone is parked
inline constexpr float kParkBrake = 0.6f;      // parking brake, g
inline constexpr float kCoastBrake = 0.15f;    // off the gas, g
inline constexpr float kTrailerRolling = 0.01f;  // a trailer's rolling resistance, g
// Braking as real trucks do, so that braking hard in a curve never jack-knifes:
inline constexpr float kTrailerBrakeLead = 1.1f;  // a trailer brakes its own weight's share, a little more
inline constexpr float kAntiLockGrip = 1.2f;      // a wheel's brake impulse at most this x its grip impulse
inline constexpr float kAssistSpeed = 15;         // km/h above which the stability assist holds the yaw
inline constexpr float kAssistYawRate = 0.16f;    // rad/s (9 degrees a second) while braking hard
inline constexpr float kAssistMoment = 0.6f;      // yaw moment at most, g x mass x track: one side's brakes
inline constexpr float kFallLimit = -1000;     // m: below this a body has left the world
inline constexpr float kWorldLimit = 100000;   // m from the origin, likewise
inline constexpr float kHitchSnap = 0.25f;      // m apart at which a hitch lines its trailer up
inline constexpr float kPlaceholderRadius = 0.05f;  // shape of a body without solid colliders, m

// Routes Bullet's heap through a recycling pool (bullet_memory.cpp); idempotent.
bool installBulletMemory();

inline btVector3 bt(Vec3 v) { return {v.x, v.y, v.z}; }
inline Vec3 vec(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion bt(Quat q) { return {q.x, q.y, q.z, q.w}; }
inline Quat quat(const btQuaternion& q) { return {q.w(), q.x(), q.y(), q.z()}; }

// Sum of the transform versions from the object up to its root: it grows whenever
// the object's world pose may have changed, whoever wrote it.
inline unsigned poseStamp(const GameObject& o) {
  unsigned s = 0;
  for (const GameObject* p = &o; p; p = p->parent()) s += p->transform().version();
  return s;
}

inline Vec3 lossyScale(const GameObject& o) {
  Vec3 s{1, 1, 1};
  for (const GameObject* p = &o; p; p = p->parent()) s = s * p->transform().localScale();
  return {std::abs(s.x), std::abs(s.y), std::abs(s.z)};
}

inline btTransform worldPose(const GameObject& o) {
  const Transform& t = o.transform();
  return btTransform(bt(t.rotation()), bt(t.position()));
}

inline float wrapNear(float angle, float near) {
  return angle + 360.0f * std::round((near - angle) / 360.0f);
}

// Euler angles of `q`, written as close as possible to `previous` (so a heading of
// -281.3 degrees stays near -281.3 instead of jumping to 78.7).
inline Vec3 eulerNear(Quat q, Vec3 previous) {
  Vec3 e = q.toEuler();
  Vec3 a{wrapNear(e.x, previous.x), wrapNear(e.y, previous.y), wrapNear(e.z, previous.z)};
  Vec3 alt{wrapNear(180 - e.x, previous.x), wrapNear(e.y + 180, previous.y),
           wrapNear(e.z + 180, previous.z)};
  auto distance = [&](Vec3 v) {
    return std::abs(v.x - previous.x) + std::abs(v.y - previous.y) + std::abs(v.z - previous.z);
  };
  return distance(alt) < distance(a) ? alt : a;
}

inline void placeObject(GameObject& o, const btTransform& pose) {
  Transform& t = o.transform();
  Vec3 p = vec(pose.getOrigin());
  if (!(p == t.position())) t.setPosition(p);
  Quat q = quat(pose.getRotation());
  Quat now = t.rotation();
  float d = std::abs(q.w * now.w + q.x * now.x + q.y * now.y + q.z * now.z);
  if (d < 1.0f - 1e-7f) t.setEulerAngles(eulerNear(q, t.eulerAngles()));
}

enum class RecordKind { Body = 1, Collider = 2, StaticParts = 3 };

// Contact pairs (two collider ids in one key, never 0) with the tick each last
// touched at: an open-addressed table that allocates only when it grows. Pairs
// that have not touched for a while are dropped in bulk (prune), into a spare
// table of the same size, so that dropping allocates nothing either.
class PairTicks {
 public:
  static constexpr uint32_t kNever = 0;
  // Held by pairs of frozen manifolds: touching for as long as they stay frozen.
  static constexpr uint32_t kFrozen = UINT32_MAX;

  // The pair's tick, to write; an absent pair is added with kNever.
  uint32_t& at(uint64_t key) {
    if (2 * (count_ + 1) > slots_.size()) rehash(std::max<size_t>(64, 2 * slots_.size()), nullptr);
    for (size_t i = slot(key);; i = (i + 1) & mask_) {
      Slot& x = slots_[i];
      if (x.key == key) return x.tick;
      if (x.key == 0) {
        x = {key, kNever};
        ++count_;
        return x.tick;
      }
    }
  }
  template <class F>
  void forEach(F&& f) {
    for (Slot& x : slots_)
      if (x.key != 0) f(x.key, x.tick);
  }
  // Keeps only the pairs for which keep(tick) holds.
  template <class Keep>
  void prune(Keep&& keep) {
    rehash(slots_.size(), keep);
  }
  size_t size() const { return count_; }

 private:
  struct Slot {
    uint64_t key;  // 0: empty
    uint32_t tick;
  };
  size_t slot(uint64_t key) const {
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
  }
  template <class Keep>
  void rehash(size_t size, Keep keep) {
    spare_.assign(size, Slot{0, kNever});
    spare_.swap(slots_);
    mask_ = size - 1;
    count_ = 0;
    for (const Slot& x : spare_) {
      if (x.key == 0) continue;
      if constexpr (!std::is_same_v<Keep, std::nullptr_t>)
        if (!keep(x.tick)) continue;
      at(x.key) = x.tick;
    }
  }
  std::vector<Slot> slots_, spare_;
  size_t count_ = 0;
  size_t mask_ = 0;
};

// What the contact scan needs of one side, kept on Bullet's object so that a
// resting contact costs no look-up in our records: its only collider's id (0: no
// collider; -1: several, look each point up) and the id of the body it moves with
// (0: none).
inline void markSide(btCollisionObject& o, int onlyCollider, uint32_t bodyId) {
  o.setUserIndex2(onlyCollider);
  o.setUserIndex3(static_cast<int>(bodyId));
}

struct ColliderRec;
struct VehicleRec;
struct HitchRec;

struct BodyRec {
  RigidBody* comp = nullptr;
  uint32_t id = 0;
  std::vector<ColliderRec*> parts;     // solid colliders of this body, by id
  std::vector<ColliderRec*> children;  // those in the compound now, child index order
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btSphereShape> placeholder;
  std::unique_ptr<btRigidBody> body;
  btTransform com = btTransform::getIdentity();  // centre of mass in the object's frame
  btVector3 inertia{0, 0, 0};
  float mass = 1;
  bool dirty = true;       // the shape needs building
  bool inWorld = false;
  bool kinematic = false;  // as the world has it
  bool teleported = false; // placed by code in this sync
  bool wroteAsleep = false;
  bool wroteRest = false;  // its component holds the zero velocities of a sleeper
  bool lost = false;       // fell out of the world: out of the simulation until placed
  unsigned stamp = 0;
  btVector3 frameStart{0, 0, 0};  // centre of mass before this frame's steps
  struct HeldPair {
    uint64_t key;
    uint32_t other;  // the collider on the far side
    unsigned moves;  // how often that one had been moved then
  };
  std::vector<HeldPair> heldPairs;  // its contacts when it was last held
  VehicleRec* wheels = nullptr;  // raycast wheels rolling this body
};

struct ColliderRec {
  Collider* comp = nullptr;
  uint32_t id = 0;
  BodyRec* owner = nullptr;  // part of this body's compound; else standalone
  BodyRec* attached = nullptr;  // the body it moves with (a trigger's too)
  // Data that shapes point into comes first, so it outlives them.
  std::vector<btScalar> meshVertices;
  std::vector<int> meshIndices;
  // A heightfield's samples: Bullet's shape points at them, so they are held here for
  // as long as the shape (declared after this) lives.
  std::shared_ptr<const Heightfield> heightfield;
  std::unique_ptr<btTriangleIndexVertexArray> mesh;
  std::unique_ptr<btCollisionShape> shape;
  btTransform offset = btTransform::getIdentity();  // shape in the object's frame
  std::unique_ptr<btRigidBody> object;   // standalone: static solid or trigger
  bool built = false;
  bool broken = false;     // refused; logged once
  bool inWorld = false;
  bool active = false;     // as of the last sync (compound parts)
  unsigned stamp = 0;
  unsigned moves = 0;      // standalone: times code moved it
};

// Casts the wheel rays: only solid surfaces, never the vehicle's own bodies.
struct WheelRaycaster : btVehicleRaycaster {
  btDynamicsWorld* world = nullptr;
  const btCollisionObject* skip[3] = {nullptr, nullptr, nullptr};

  void* castRay(const btVector3& from, const btVector3& to,
                btVehicleRaycasterResult& result) override;
};

// Raycast wheels on a body: a player's vehicle (controller) or a trailer (hitch).
struct VehicleRec {
  VehicleController* controller = nullptr;
  Hitch* trailer = nullptr;
  BodyRec* body = nullptr;
  WheelRaycaster raycaster;
  std::unique_ptr<btRaycastVehicle> vehicle;
  int frontWheels = 0;  // the first wheels steer
  bool inWorld = false;
  float braking = 0;    // 0..1, this tick's brake: a hitched trailer brakes with it
};

struct HitchRec {
  Hitch* comp = nullptr;
  GameObject* towObject = nullptr;  // as last assigned
  BodyRec* trailer = nullptr;
  BodyRec* tow = nullptr;
  std::unique_ptr<btGeneric6DofSpring2Constraint> joint;
  std::unique_ptr<VehicleRec> wheels;
  bool inWorld = false;
};

// Parts added together by Physics::addStaticParts: one static body.
struct StaticPartsRec {
  int handle = 0;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btRigidBody> object;
};

struct Physics::World {
  Log& log;
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &config};

  std::vector<std::unique_ptr<BodyRec>> bodies;        // creation order
  std::vector<std::unique_ptr<ColliderRec>> colliders;  // creation order
  std::vector<std::unique_ptr<VehicleRec>> vehicles;
  std::vector<std::unique_ptr<HitchRec>> hitches;
  std::unordered_map<uint32_t, ColliderRec*> colliderById;
  std::vector<std::unique_ptr<StaticPartsRec>> staticParts;
  // Their shapes, one for each shape and size, shared by every set: thousands of
  // trunks of a few sizes cost a few shapes (kept for the world's life).
  std::unordered_map<uint64_t, std::unique_ptr<btCollisionShape>> staticShapes;
  int nextStaticHandle = 1;
  uint32_t nextId = 1;
  bool structureDirty = false;

  // The bodies Bullet moves (in the world, not held), creation order, compact so
  // that a frame visits those asleep without touching their records.
  struct Simulated {
    btRigidBody* body;
    BodyRec* rec;
    bool resting;  // asleep, and its component already says so
  };
  std::vector<Simulated> simulated;
  std::vector<ColliderRec*> followers;  // standalone colliders below a body: they move with it
  bool fullSync = true;            // the next sync visits everything
  bool standalonePending = false;  // a standalone collider is still to be built
  WatchedChanges changes;          // counted by the transforms this world reads
  unsigned seenChanges = 0;        // changes.count the world has caught up with

  // Contact pairs (collider ids, smaller first) and the tick each last touched at;
  // `scanTick` counts the scans, the latest done (or under way) included. A manifold
  // whose two sides are asleep is frozen: Bullet leaves it as it is, so the scan
  // skips it once its touching pairs hold kFrozen, and `frozen` remembers it at its
  // index in the dispatcher. Anything that could change a frozen manifold unseen
  // thaws them all (thawAll).
  PairTicks pairs;
  uint32_t scanTick = kRearmTicks;  // so that kNever lies long before any tick
  size_t pruneAt = 256;          // pairs counted before stale ones are dropped
  std::vector<const btPersistentManifold*> frozen;
  bool anyFrozen = false;
  struct Entry {
    uint32_t a, b;
  };
  std::vector<Entry> entries;  // found during this frame's ticks, delivered after

  static uint64_t pairKey(const ColliderRec& a, const ColliderRec& b) {
    return a.id < b.id ? (uint64_t{a.id} << 32) | b.id : (uint64_t{b.id} << 32) | a.id;
  }
  static BodyRec* recordOf(RigidBody* b) { return b ? static_cast<BodyRec*>(b->record_) : nullptr; }

  // ---- world.cpp: the frame and the structure ----

  explicit World(Log& l);
  ~World();
  void assignColliders();
  void sync();
  void tick(float dt);
  void writeBack(float seconds);

  // ---- colliders_sim.cpp: shapes and standalone colliders (no rigid body, or triggers) ----

  void logOnce(ColliderRec& c, const std::string& problem);
  bool buildShape(ColliderRec& c);
  btTransform standalonePose(ColliderRec& c);
  void dropStandalone(ColliderRec& c);
  void syncStandalone(ColliderRec& c);
  void wakeAround(btRigidBody& object);

  // ---- bodies_sim.cpp: rigid bodies ----

  void takeOut(BodyRec& b);
  void buildBody(BodyRec& b);
  void applyKinematic(BodyRec& b, bool kinematic);
  bool isHitched(const BodyRec& b) const;
  void putIn(BodyRec& b);
  void teleport(BodyRec& b, const btTransform& objectPose);

  // ---- contacts.cpp: contact pairs and their entries ----

  ColliderRec* colliderAt(const btCollisionObject* o, int index) const;
  void scanContacts();
  // Frozen pairs become touching as of the latest tick and every manifold is
  // looked at again: after a change Bullet may make to frozen manifolds unseen.
  void thawAll();
  bool touching(uint32_t last) const { return last == scanTick || last == PairTicks::kFrozen; }
  // Delivers the entries of this frame's ticks to both sides.
  void deliverEntries(Physics& physics);

  // ---- vehicles_sim.cpp: raycast vehicles and hitches ----

  void addWheel(VehicleRec& v, Vec3 objectPoint, float restLength, float radius,
                const btRaycastVehicle::btVehicleTuning& tuning, bool front, float roll);
  static btVector3 b_comToLocal(const BodyRec& b, Vec3 objectPoint);
  static btRaycastVehicle::btVehicleTuning tuningFor(float mass, int wheels, float stiffness,
                                                     float damping, float restLength, float grip);
  void refreshSkips(VehicleRec& v);
  void buildVehicle(VehicleRec& v);
  void syncVehicle(VehicleRec& v, bool wanted);
  void driveVehicles(float dt);
  static btVector3 holdStill(btRigidBody& body);
  static float antiLock(const btWheelInfo& wheel, float impulse, float dt);
  static float assistSteering(VehicleRec& v, float angle, float brake, float speed, float dt);
  btTransform trailerPoseBehind(const HitchRec& h, const btTransform& towObjectPose) const;
  void buildJoint(HitchRec& h);
  void syncHitch(HitchRec& h);
  void dropHitch(HitchRec& h);
};

}  // namespace engine
