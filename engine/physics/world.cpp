// The simulation behind Physics, on Bullet (single precision). Bullet stays inside
// this file: the rest of the engine and the game see only bodies.h and physics.h.
//
// Each frame, before the fixed steps, the world catches up with the scene (sync):
// new and removed components, activation, kinematic switches, and transforms that
// code wrote since the physics last did (a transform's version tells them apart).
// After the steps it writes the simulated poses back and delivers the entries that
// the steps found, never from inside Bullet's callbacks.

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <unordered_map>

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include "engine/core/engine.h"
#include "engine/packages/vehicles.h"
#include "engine/physics/physics.h"

namespace engine {
namespace {

constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;

// Collision filter groups. Held (kinematic) bodies meet only moving ones, so a
// vehicle parked inside a trigger volume does not enter it; triggers meet only
// moving bodies.
constexpr int kDynamicGroup = 1;
constexpr int kStaticGroup = 2;
constexpr int kKinematicGroup = 4;
constexpr int kTriggerGroup = 16;
constexpr int kDynamicMask = kDynamicGroup | kStaticGroup | kKinematicGroup | kTriggerGroup;
constexpr int kStaticMask = kDynamicGroup;
constexpr int kKinematicMask = kDynamicGroup;
constexpr int kTriggerMask = kDynamicGroup;
constexpr int kRayMask = kDynamicGroup | kStaticGroup | kKinematicGroup;

constexpr int kSolverIterations = 10;
constexpr size_t kRearmTicks = 12;      // 0.2 s apart before touching again is a new entry
constexpr int kHitchIterations = 30;    // the hitch stretches with fewer
constexpr float kSleepLinear = 0.15f;   // m/s under which a body may fall asleep
constexpr float kSleepAngular = 0.15f;  // rad/s
constexpr float kHoldSpeed = 2;         // km/h under which a braked vehicle holds still
constexpr float kParkSpeed = 2;         // km/h under which a vehicle left alone is parked
constexpr float kParkBrake = 0.6f;      // parking brake, g
constexpr float kCoastBrake = 0.15f;    // off the gas, g
constexpr float kTrailerRolling = 0.01f;  // a trailer's rolling resistance, g
constexpr float kFallLimit = -1000;     // m: below this a body has left the world
constexpr float kWorldLimit = 100000;   // m from the origin, likewise
constexpr float kHitchSnap = 0.25f;      // m apart at which a hitch lines its trailer up
constexpr float kPlaceholderRadius = 0.05f;  // shape of a body without solid colliders, m

btVector3 bt(Vec3 v) { return {v.x, v.y, v.z}; }
Vec3 vec(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btQuaternion bt(Quat q) { return {q.x, q.y, q.z, q.w}; }
Quat quat(const btQuaternion& q) { return {q.w(), q.x(), q.y(), q.z()}; }

// Sum of the transform versions from the object up to its root: it grows whenever
// the object's world pose may have changed, whoever wrote it.
unsigned poseStamp(const GameObject& o) {
  unsigned s = 0;
  for (const GameObject* p = &o; p; p = p->parent()) s += p->transform().version();
  return s;
}

Vec3 lossyScale(const GameObject& o) {
  Vec3 s{1, 1, 1};
  for (const GameObject* p = &o; p; p = p->parent()) s = s * p->transform().localScale();
  return {std::abs(s.x), std::abs(s.y), std::abs(s.z)};
}

btTransform worldPose(const GameObject& o) {
  const Transform& t = o.transform();
  return btTransform(bt(t.rotation()), bt(t.position()));
}

float wrapNear(float angle, float near) {
  return angle + 360.0f * std::round((near - angle) / 360.0f);
}

// Euler angles of `q`, written as close as possible to `previous` (so a heading of
// -281.3 degrees stays near -281.3 instead of jumping to 78.7).
Vec3 eulerNear(Quat q, Vec3 previous) {
  Vec3 e = q.toEuler();
  Vec3 a{wrapNear(e.x, previous.x), wrapNear(e.y, previous.y), wrapNear(e.z, previous.z)};
  Vec3 alt{wrapNear(180 - e.x, previous.x), wrapNear(e.y + 180, previous.y),
           wrapNear(e.z + 180, previous.z)};
  auto distance = [&](Vec3 v) {
    return std::abs(v.x - previous.x) + std::abs(v.y - previous.y) + std::abs(v.z - previous.z);
  };
  return distance(alt) < distance(a) ? alt : a;
}

void placeObject(GameObject& o, const btTransform& pose) {
  Transform& t = o.transform();
  Vec3 p = vec(pose.getOrigin());
  if (!(p == t.position())) t.setPosition(p);
  Quat q = quat(pose.getRotation());
  Quat now = t.rotation();
  float d = std::abs(q.w * now.w + q.x * now.x + q.y * now.y + q.z * now.z);
  if (d < 1.0f - 1e-7f) t.setEulerAngles(eulerNear(q, t.eulerAngles()));
}

enum class RecordKind { Body = 1, Collider = 2 };

// A set of contact pairs (two collider ids in one key) that empties in O(1): an
// open-addressed table whose slots count as used only when stamped with the
// current generation. It allocates only when it grows.
class PairSet {
 public:
  void clear() {
    if (++generation_ == 0) {  // wrapped: stamps of old generations could match again
      std::fill(stamps_.begin(), stamps_.end(), 0);
      generation_ = 1;
    }
    count_ = 0;
  }
  bool contains(uint64_t key) const {
    if (keys_.empty()) return false;
    for (size_t i = slot(key);; i = (i + 1) & mask_) {
      if (stamps_[i] != generation_) return false;
      if (keys_[i] == key) return true;
    }
  }
  template <class F>
  void forEach(F&& f) const {
    for (size_t i = 0; i < keys_.size(); ++i)
      if (stamps_[i] == generation_) f(keys_[i]);
  }
  // True when the key was not in the set yet.
  bool insert(uint64_t key) {
    if (2 * (count_ + 1) > keys_.size()) grow();
    for (size_t i = slot(key);; i = (i + 1) & mask_) {
      if (stamps_[i] != generation_) {
        stamps_[i] = generation_;
        keys_[i] = key;
        ++count_;
        return true;
      }
      if (keys_[i] == key) return false;
    }
  }

 private:
  size_t slot(uint64_t key) const {
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
  }
  void grow() {
    std::vector<uint64_t> oldKeys = std::move(keys_);
    std::vector<uint32_t> oldStamps = std::move(stamps_);
    uint32_t oldGeneration = generation_;
    size_t size = std::max<size_t>(64, 2 * oldKeys.size());
    keys_.assign(size, 0);
    stamps_.assign(size, 0);
    mask_ = size - 1;
    generation_ = 1;
    count_ = 0;
    for (size_t i = 0; i < oldKeys.size(); ++i)
      if (oldStamps[i] == oldGeneration) insert(oldKeys[i]);
  }
  std::vector<uint64_t> keys_;
  std::vector<uint32_t> stamps_;
  uint32_t generation_ = 1;
  size_t count_ = 0;
  size_t mask_ = 0;
};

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
  std::vector<float> heights;            // a heightfield's samples (Bullet keeps a pointer)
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
                btVehicleRaycasterResult& result) override {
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

}  // namespace

struct Physics::World {
  Engine& engine;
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
  uint32_t nextId = 1;
  bool structureDirty = false;

  // Contact pairs (collider ids, smaller first) touching after each of the last
  // ticks, the latest at `latest`.
  std::array<PairSet, kRearmTicks> recent;
  size_t latest = 0;
  struct Entry {
    uint32_t a, b;
  };
  std::vector<Entry> entries;  // found during this frame's ticks, delivered after

  explicit World(Engine& e) : engine(e) {
    dynamics.setGravity(btVector3(0, -kGravity, 0));
    dynamics.getSolverInfo().m_numIterations = kSolverIterations;
    dynamics.setForceUpdateAllAabbs(false);  // static colliders are updated when moved
    dynamics.setSynchronizeAllMotionStates(false);
  }

  ~World() {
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
  }

  // ---- records ----

  static BodyRec* recordOf(RigidBody* b) { return b ? static_cast<BodyRec*>(b->record_) : nullptr; }

  void logOnce(ColliderRec& c, const std::string& problem) {
    if (c.broken) return;
    c.broken = true;
    engine.log().error("Collider on '" + c.comp->gameObject().name() + "': " + problem);
  }

  // ---- shapes ----

  // The collider's own shape, in the frame of its object; false when refused.
  bool buildShape(ColliderRec& c) {
    c.shape.reset();
    c.mesh.reset();
    c.built = false;
    Collider& col = *c.comp;
    Vec3 s = lossyScale(col.gameObject());
    Vec3 center = col.center * s;
    auto finite = [](Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
    if (!finite(col.center) || !finite(s)) {
      logOnce(c, "the centre and scale must be finite");
      return false;
    }
    c.offset = btTransform(btQuaternion::getIdentity(), bt(center));
    switch (col.shape) {
      case ColliderShape::Box: {
        Vec3 h = col.size * s * 0.5f;
        if (!finite(h) || !(h.x > 0 && h.y > 0 && h.z > 0)) {
          logOnce(c, "a box needs a size greater than 0 on every axis");
          return false;
        }
        auto* box = new btBoxShape(bt(h));
        // Thin boxes keep a margin that fits inside them.
        box->setMargin(std::min(0.04f, 0.25f * std::min({h.x, h.y, h.z}) * 2));
        c.shape.reset(box);
        break;
      }
      case ColliderShape::Sphere: {
        float r = col.radius * std::max({s.x, s.y, s.z});
        if (!std::isfinite(r) || !(r > 0)) {
          logOnce(c, "a sphere needs a radius greater than 0");
          return false;
        }
        c.shape = std::make_unique<btSphereShape>(r);
        break;
      }
      case ColliderShape::Capsule: {
        float r = col.radius * std::max(s.x, s.z);
        float h = col.height * s.y;
        if (!std::isfinite(r) || !std::isfinite(h) || !(r > 0) || !(h > 0)) {
          logOnce(c, "a capsule needs a radius and a height greater than 0");
          return false;
        }
        if (h <= 2 * r)
          c.shape = std::make_unique<btSphereShape>(r);
        else
          c.shape = std::make_unique<btCapsuleShape>(r, h - 2 * r);
        break;
      }
      case ColliderShape::Mesh: {
        if (col.vertices.size() < 3 || col.triangles.size() < 3 || col.triangles.size() % 3) {
          logOnce(c, "a mesh needs at least one triangle");
          return false;
        }
        c.meshVertices.clear();
        for (Vec3 v : col.vertices) {
          if (!finite(v)) {
            logOnce(c, "mesh vertices must be finite");
            return false;
          }
          Vec3 p = v * s + center;
          c.meshVertices.insert(c.meshVertices.end(), {p.x, p.y, p.z});
        }
        c.meshIndices = col.triangles;
        for (int i : c.meshIndices)
          if (i < 0 || static_cast<size_t>(i) >= col.vertices.size()) {
            logOnce(c, "a triangle names vertex " + std::to_string(i) + " of " +
                           std::to_string(col.vertices.size()));
            return false;
          }
        c.offset = btTransform::getIdentity();
        c.mesh = std::make_unique<btTriangleIndexVertexArray>(
            static_cast<int>(c.meshIndices.size() / 3), c.meshIndices.data(),
            static_cast<int>(3 * sizeof(int)), static_cast<int>(col.vertices.size()),
            c.meshVertices.data(), static_cast<int>(3 * sizeof(btScalar)));
        c.shape = std::make_unique<btBvhTriangleMeshShape>(c.mesh.get(), true);
        break;
      }
      case ColliderShape::Terrain: {
        Terrain* t = col.gameObject().tryGet<Terrain>();
        if (!t) {
          logOnce(c, "a terrain collider needs a Terrain on its object");
          return false;
        }
        std::string problem = t->validate();
        if (!problem.empty()) {
          logOnce(c, "terrain: " + problem);
          return false;
        }
        c.heights = t->heights;
        auto [lo, hi] = std::minmax_element(c.heights.begin(), c.heights.end());
        float minH = *lo, maxH = *hi;
        auto* field = new btHeightfieldTerrainShape(t->columns, t->rows, c.heights.data(), 1.0f,
                                                    minH, maxH, 1, PHY_FLOAT, false);
        field->setLocalScaling(btVector3(t->spacing, 1, t->spacing));
        field->buildAccelerator();
        c.shape.reset(field);
        // Bullet centres the grid on its middle and on the mean of the extreme heights.
        c.offset = btTransform(btQuaternion::getIdentity(),
                               btVector3(t->sizeX() / 2, (minH + maxH) / 2, t->sizeZ() / 2));
        break;
      }
    }
    c.shape->setUserPointer(&c);
    c.built = true;
    return true;
  }

  // ---- standalone colliders (no rigid body, or triggers) ----

  btTransform standalonePose(ColliderRec& c) {
    if (c.comp->shape == ColliderShape::Terrain) {
      // A terrain grid is axis-aligned at its object's position.
      return btTransform(btQuaternion::getIdentity(),
                         bt(c.comp->gameObject().transform().position())) * c.offset;
    }
    return worldPose(c.comp->gameObject()) * c.offset;
  }

  void dropStandalone(ColliderRec& c) {
    if (c.inWorld) dynamics.removeRigidBody(c.object.get());
    c.inWorld = false;
    c.object.reset();
  }

  void syncStandalone(ColliderRec& c) {
    GameObject& o = c.comp->gameObject();
    bool active = o.activeInHierarchy();
    if (!c.object) {
      if (c.broken || !active) return;
      if (!buildShape(c)) return;
      btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, c.shape.get());
      info.m_friction = c.comp->friction;
      info.m_restitution = c.comp->bounciness;
      c.object = std::make_unique<btRigidBody>(info);
      c.object->setUserPointer(&c);
      c.object->setUserIndex(static_cast<int>(RecordKind::Collider));
      if (c.comp->isTrigger)
        c.object->setCollisionFlags(c.object->getCollisionFlags() |
                                    btCollisionObject::CF_NO_CONTACT_RESPONSE);
      c.object->setWorldTransform(standalonePose(c));
      c.stamp = poseStamp(o);
    }
    if (active && !c.inWorld) {
      unsigned s = poseStamp(o);
      if (s != c.stamp) {
        c.object->setWorldTransform(standalonePose(c));
        c.stamp = s;
        ++c.moves;
      }
      bool trigger = c.comp->isTrigger;
      dynamics.addRigidBody(c.object.get(), trigger ? kTriggerGroup : kStaticGroup,
                            trigger ? kTriggerMask : kStaticMask);
      // Standing still, it never keeps a sleeping body's contacts busy.
      c.object->forceActivationState(ISLAND_SLEEPING);
      c.inWorld = true;
      wakeAround(*c.object);
    } else if (!active && c.inWorld) {
      dynamics.removeRigidBody(c.object.get());
      c.inWorld = false;
    } else if (c.inWorld) {
      unsigned s = poseStamp(o);
      if (s != c.stamp) {
        c.stamp = s;
        ++c.moves;
        c.object->setWorldTransform(standalonePose(c));
        c.object->setInterpolationWorldTransform(c.object->getWorldTransform());
        dynamics.updateSingleAabb(c.object.get());
        wakeAround(*c.object);
      }
    }
  }

  // Sleeping bodies where a static collider or trigger appears wake up to meet it.
  void wakeAround(btRigidBody& object) {
    btVector3 lo, hi;
    object.getCollisionShape()->getAabb(object.getWorldTransform(), lo, hi);
    for (auto& b : bodies) {
      if (!b->inWorld || b->kinematic || b->body->isActive()) continue;
      btVector3 blo, bhi;
      b->body->getAabb(blo, bhi);
      if (TestAabbAgainstAabb2(lo, hi, blo, bhi)) b->body->activate(true);
    }
  }

  // ---- rigid bodies ----

  void takeOut(BodyRec& b) {
    if (b.wheels && b.wheels->inWorld) {
      dynamics.removeVehicle(b.wheels->vehicle.get());
      b.wheels->inWorld = false;
    }
    for (auto& h : hitches)
      if ((h->trailer == &b || h->tow == &b) && h->inWorld) {
        dynamics.removeConstraint(h->joint.get());
        h->inWorld = false;
      }
    if (b.inWorld) dynamics.removeRigidBody(b.body.get());
    b.inWorld = false;
  }

  // (Re)builds the compound of the body's active solid colliders; keeps the pose and
  // velocities of a body that existed.
  void buildBody(BodyRec& b) {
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
  void applyKinematic(BodyRec& b, bool kinematic) {
    // Held and let go where it was, a body is still in the triggers it was in (and
    // against what it touched): no new entry for them when it moves on.
    if (kinematic) {
      b.heldPairs.clear();
      recent[latest].forEach([&](uint64_t key) {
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
        if (it != colliderById.end() && it->second->moves == p.moves) recent[latest].insert(p.key);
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

  bool isHitched(const BodyRec& b) const {
    for (auto& h : hitches)
      if (h->trailer == &b || h->tow == &b) return true;
    return false;
  }

  void putIn(BodyRec& b) {
    if (b.inWorld) return;
    int group = b.kinematic ? kKinematicGroup : kDynamicGroup;
    int mask = b.kinematic ? kKinematicMask : kDynamicMask;
    if (b.children.empty()) mask = 0;  // a body with nothing solid meets nothing
    dynamics.addRigidBody(b.body.get(), group, mask);
    if (!b.comp->useGravity) b.body->setGravity(btVector3(0, 0, 0));
    b.inWorld = true;
  }

  void teleport(BodyRec& b, const btTransform& objectPose) {
    btRigidBody& body = *b.body;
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

  // ---- structure ----

  void assignColliders() {
    for (auto& cp : colliders) {
      ColliderRec& c = *cp;
      c.attached = recordOf(c.comp->attachedRigidBody());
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

  void dropHitch(HitchRec& h) {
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

  // ---- vehicles ----

  void addWheel(VehicleRec& v, Vec3 objectPoint, float restLength, float radius,
                const btRaycastVehicle::btVehicleTuning& tuning, bool front, float roll) {
    btVector3 cs = b_comToLocal(*v.body, objectPoint);
    btWheelInfo& w = v.vehicle->addWheel(cs, btVector3(0, -1, 0), btVector3(-1, 0, 0), restLength,
                                         radius, tuning, front);
    w.m_rollInfluence = roll;
  }

  static btVector3 b_comToLocal(const BodyRec& b, Vec3 objectPoint) {
    return b.com.inverse() * bt(objectPoint);
  }

  static btRaycastVehicle::btVehicleTuning tuningFor(float mass, int wheels, float stiffness,
                                                     float damping, float restLength, float grip) {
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
  void refreshSkips(VehicleRec& v) {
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

  void buildVehicle(VehicleRec& v) {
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

  void syncVehicle(VehicleRec& v, bool wanted) {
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
  void driveVehicles(float dt) {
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
      for (int i = 0; i < v.frontWheels; ++i) rv.setSteeringValue(angle * kDegToRad, i);
      c.steerAngle_ = angle;

      float throttle = std::clamp(c.throttle, -1.0f, 1.0f);
      float brake = std::clamp(c.brake, 0.0f, 1.0f);
      // Pressing against the direction of travel brakes first.
      if (throttle < 0 && speed > 2) brake = std::max(brake, -throttle), throttle = 0;
      if (throttle > 0 && speed < -2) brake = std::max(brake, throttle), throttle = 0;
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
        rv.setBrake(perWheelBrake * dt, i);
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
      if (h.tow && h.tow->wheels && h.tow->wheels->controller) {
        const VehicleController& c = *h.tow->wheels->controller;
        towHolds = c.throttle == 0;
      }
      float speed = std::abs(rv.getCurrentSpeedKmHour());
      float weight = h.trailer->mass * kGravity;
      float share = (towHolds && speed < kParkSpeed ? kParkBrake : kTrailerRolling) * weight /
                    static_cast<float>(n);
      for (int i = 0; i < n; ++i) rv.setBrake(share * dt, i);
      if (towHolds && speed < kHoldSpeed) holdStill(*h.trailer->body);
    }
  }

  // A stopped vehicle with its brakes on stays put: the wheels' friction works on
  // velocity alone and lets a steady push (a trailer settling on its hitch) creep.
  static btVector3 holdStill(btRigidBody& body) {
    btVector3 vel = body.getLinearVelocity();
    btVector3 fwd = body.getWorldTransform().getBasis().getColumn(2);
    vel -= fwd * fwd.dot(vel);
    body.setLinearVelocity(vel);
    return vel;
  }

  // ---- hitches ----

  btTransform trailerPoseBehind(const HitchRec& h, const btTransform& towObjectPose) const {
    // The trailer lines up with the tow, its anchor on the tow's anchor.
    btTransform anchorOnTow = towObjectPose * btTransform(btQuaternion::getIdentity(), bt(h.comp->towAnchor));
    return anchorOnTow * btTransform(btQuaternion::getIdentity(), -bt(h.comp->anchor));
  }

  void buildJoint(HitchRec& h) {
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

  void syncHitch(HitchRec& h) {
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

  // ---- the frame ----

  void sync() {
    for (auto& h : hitches)
      if (h->comp->towing.get() != h->towObject) structureDirty = true;
    if (structureDirty) {
      assignColliders();
      structureDirty = false;
    }
    for (auto& bp : bodies) {
      BodyRec& b = *bp;
      b.teleported = false;
      GameObject& o = b.comp->gameObject();
      for (ColliderRec* c : b.parts) {
        GameObject& co = c->comp->gameObject();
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
      }
      if (b.comp->isKinematic() != b.kinematic) applyKinematic(b, b.comp->isKinematic());
      bool active = o.activeInHierarchy() && !b.lost;
      if (active && !b.inWorld) putIn(b);
      if (!active && b.inWorld) takeOut(b);
      b.frameStart = b.body->getWorldTransform().getOrigin();
    }
    for (auto& h : hitches) syncHitch(*h);
    for (auto& v : vehicles) syncVehicle(*v, v->controller->gameObject().activeInHierarchy());
    for (auto& c : colliders)
      if (!c->owner) syncStandalone(*c);
  }

  ColliderRec* colliderAt(const btCollisionObject* o, int index) const {
    if (o->getUserIndex() == static_cast<int>(RecordKind::Collider))
      return static_cast<ColliderRec*>(o->getUserPointer());
    auto* b = static_cast<BodyRec*>(o->getUserPointer());
    if (b->children.empty()) return nullptr;
    if (index < 0 || static_cast<size_t>(index) >= b->children.size()) index = 0;
    return b->children[static_cast<size_t>(index)];
  }

  // Pairs touching after this tick; those that were not before are entries. A pair
  // starts touching with a penetrating point and stays so while its manifold keeps
  // any point, and one apart for less than kRearmTicks is the same contact going on
  // (a bounce off a wall, a wheel hopping at a trigger's edge), not a new entry.
  void scanContacts() {
    const PairSet& touching = recent[latest];
    latest = (latest + 1) % kRearmTicks;
    PairSet& touchingNow = recent[latest];  // the oldest, reused
    touchingNow.clear();
    auto touchedLately = [&](uint64_t key) {
      for (size_t i = 0; i < kRearmTicks; ++i)
        if (i != latest && recent[i].contains(key)) return true;
      return false;
    };
    const int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
      btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
      const int points = m->getNumContacts();
      if (points == 0) continue;
      const btCollisionObject* o0 = m->getBody0();
      const btCollisionObject* o1 = m->getBody1();
      uint64_t last = 0;  // points of one manifold mostly share their pair
      for (int p = 0; p < points; ++p) {
        const btManifoldPoint& pt = m->getContactPoint(p);
        ColliderRec* a = colliderAt(o0, pt.m_index0);
        ColliderRec* b = colliderAt(o1, pt.m_index1);
        if (!a || !b || a == b) continue;
        if (a->attached && a->attached == b->attached) continue;
        uint64_t key = a->id < b->id ? (uint64_t{a->id} << 32) | b->id : (uint64_t{b->id} << 32) | a->id;
        if (key == last) continue;
        bool was = touching.contains(key);
        if (pt.getDistance() < 0 || was) {
          last = key;
          if (touchingNow.insert(key) && !was && !touchedLately(key))
            entries.push_back({static_cast<uint32_t>(key >> 32), static_cast<uint32_t>(key)});
        }
      }
    }
  }

  void tick(float dt) {
    driveVehicles(dt);
    dynamics.stepSimulation(dt, 0, dt);
    scanContacts();
  }

  void writeBack(float seconds) {
    for (auto& bp : bodies) {
      BodyRec& b = *bp;
      RigidBody& rb = *b.comp;
      if (!b.inWorld || b.kinematic) {
        rb.sleeping_ = false;
        continue;
      }
      btRigidBody& body = *b.body;
      bool asleep = body.getActivationState() == ISLAND_SLEEPING;
      rb.sleeping_ = asleep;
      // The motion over the frame: the solver's velocity of a body resting on its
      // suspension still carries the last step's gravity.
      rb.velocity_ = vec((body.getWorldTransform().getOrigin() - b.frameStart) / seconds);
      rb.angularVelocity_ = vec(body.getAngularVelocity());
      if (asleep && b.wroteAsleep) continue;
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
        rb.velocity_ = rb.angularVelocity_ = {};
        engine.log().error("RigidBody on '" + o.name() + "' fell out of the world at (" +
                           std::to_string(p.x) + ", " + std::to_string(p.y) + ", " +
                           std::to_string(p.z) + "): held there until placed again");
      }
    }
    auto wheels = [](VehicleRec& v) {
      if (!v.inWorld) return;
      auto& out = v.body->comp->wheels_;
      const int n = v.vehicle->getNumWheels();
      out.resize(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) {
        bool grounded = v.vehicle->getWheelInfo(i).m_raycastInfo.m_isInContact;
        v.vehicle->updateWheelTransform(i, false);  // (clears the contact flag)
        btWheelInfo& w = v.vehicle->getWheelInfo(i);
        w.m_raycastInfo.m_isInContact = grounded;
        out[static_cast<size_t>(i)] = {vec(w.m_worldTransform.getOrigin()),
                                       quat(w.m_worldTransform.getRotation()), grounded};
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
};

// ---- Physics ----

Physics::Physics(Engine& engine) : engine_(engine), world_(std::make_unique<World>(engine)) {}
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
    if (c->attached == rec) c->attached = nullptr;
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

void Physics::kinematicChanged(RigidBody&) {
  // Taken up at the next sync, so a body switched twice in a frame just stays.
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
  // Handlers may destroy colliders: look each side up again by id.
  std::vector<World::Entry> entries;
  entries.swap(w.entries);
  for (const auto& e : entries) {
    auto ia = w.colliderById.find(e.a);
    auto ib = w.colliderById.find(e.b);
    if (ia == w.colliderById.end() || ib == w.colliderById.end()) continue;
    Collider& a = *ia->second->comp;
    Collider& b = *ib->second->comp;
    if (b.isTrigger)
      reportTriggerEnter(a, b);
    else if (a.isTrigger)
      reportTriggerEnter(b, a);
    else
      reportCollision(a, b);
  }
  entries.clear();
  if (w.entries.empty()) w.entries.swap(entries);  // keep the capacity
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
