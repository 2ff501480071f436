// Collider shapes, and the colliders that stand alone in the world: static solids
// (no rigid body) and triggers.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "engine/log/log.h"
#include "engine/objects/game_object.h"
#include "engine/physics/bullet_world.h"

namespace engine {

// The flag does more than keep the log short: syncStandalone gives up early on a broken collider
// that has no object yet, so a refused shape is not rebuilt on every sync.
void Physics::World::logOnce(ColliderRec& c, const std::string& problem) {
  if (c.broken) return;
  c.broken = true;
  log.error("Collider on '" + c.comp->gameObject().name() + "': " + problem);
}

// ---- shapes ----

// The collider's own shape, in the frame of its object; false when refused.
bool Physics::World::buildShape(ColliderRec& c) {
  // The shape goes before the mesh it reads from; the arrays below are refilled only once neither
  // uses them.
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
  // The centre is scaled here because worldPose carries rotation and position only. Scale
  // therefore has to be worked into the offset and the sizes of each shape.
  c.offset = btTransform(btQuaternion::getIdentity(), bt(center));
  switch (col.shape) {
    case ColliderShape::Box: {
      Vec3 h = col.size * s * 0.5f;
      if (!finite(h) || !(h.x > 0 && h.y > 0 && h.z > 0)) {
        logOnce(c, "a box needs a size greater than 0 on every axis");
        return false;
      }
      // Bullet takes half extents. A box 0.1 m thick has a smallest half extent of 0.05 and gets a
      // margin of 0.025; from 0.16 m thickness on, the cap of 0.04 applies.
      auto* box = new btBoxShape(bt(h));
      // Thin boxes keep a margin that fits inside them.
      box->setMargin(std::min(0.04f, 0.25f * std::min({h.x, h.y, h.z}) * 2));
      c.shape.reset(box);
      break;
    }
    case ColliderShape::Sphere: {
      // A sphere cannot be stretched, so the largest axis scale counts: radius 0.5 under scale (1,
      // 2, 1) becomes 1.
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
      // The height includes both caps, while Bullet wants the distance between the cap centres:
      // height 2 with radius 0.5 passes 1. At height 1 nothing is left between the caps, and a
      // sphere does the job.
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
      // Scale and centre are baked into the vertices, which is why the offset is set back to
      // identity further down; keeping it would apply the centre twice.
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
      // Bullet does not check indices, and building the tree below would read outside the vertex
      // array on a bad one.
      for (int i : c.meshIndices)
        if (i < 0 || static_cast<size_t>(i) >= col.vertices.size()) {
          logOnce(c, "a triangle names vertex " + std::to_string(i) + " of " +
                         std::to_string(col.vertices.size()));
          return false;
        }
      c.offset = btTransform::getIdentity();
      // The array object copies nothing: it keeps pointers into the record's two vectors, so these
      // must not be resized while the shape lives. Strides are in bytes.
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
      c.heightfield = t->sharedField();
      const Heightfield& h = *c.heightfield;
      // The extremes set the shape's bounds and its vertical centre. With heights from -10 to 30
      // the centre is 10, so the highest sample lies at 20 in the shape and the offset brings it
      // back to 30.
      auto [lo, hi] = std::minmax_element(h.heights.begin(), h.heights.end());
      float minH = *lo, maxH = *hi;
      auto* field = new btHeightfieldTerrainShape(h.columns, h.rows, h.heights.data(), 1.0f,
                                                  minH, maxH, 1, PHY_FLOAT, false);
      // Only the grid spacing scales the field. Heights are used as they are, and the object's own
      // scale is checked for being finite but not applied.
      field->setLocalScaling(btVector3(h.spacing, 1, h.spacing));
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

btTransform Physics::World::standalonePose(ColliderRec& c) {
  if (c.comp->shape == ColliderShape::Terrain) {
    // A terrain grid is axis-aligned at its object's position.
    return btTransform(btQuaternion::getIdentity(),
                       bt(c.comp->gameObject().transform().position())) * c.offset;
  }
  return worldPose(c.comp->gameObject()) * c.offset;
}

// Waking comes first, while the object and its shape can still give their bounds. The world holds
// a plain pointer, so the object must leave it before being freed.
void Physics::World::dropStandalone(ColliderRec& c) {
  if (c.inWorld) {
    wakeAround(*c.object);  // what rested on it falls
    dynamics.removeRigidBody(c.object.get());
    thawAll();
  }
  c.inWorld = false;
  c.object.reset();
}

// Builds the object on the first sync that finds the collider active, then puts it in, takes it
// out or moves it. Deactivating keeps object and shape, so coming back needs no rebuild.
void Physics::World::syncStandalone(ColliderRec& c) {
  GameObject& o = c.comp->gameObject();
  bool active = o.activeInHierarchy();
  if (!c.object) {
    if (c.broken || !active) return;
    if (!buildShape(c)) return;
    // Mass 0 makes the body static for Bullet, and without a motion state its pose changes only
    // where this code sets it.
    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, c.shape.get());
    info.m_friction = c.comp->friction;
    info.m_restitution = c.comp->bounciness;
    c.object = std::make_unique<btRigidBody>(info);
    c.object->setUserPointer(&c);
    c.object->setUserIndex(static_cast<int>(RecordKind::Collider));
    // There is just one collider here, so its id stands for every contact point and the contact
    // scan can settle a manifold with a single look-up.
    markSide(*c.object, static_cast<int>(c.id), c.attached ? c.attached->id : 0);
    // Contacts with a trigger are still found, which the scan relies on, but the solver does not
    // push anything apart.
    if (c.comp->isTrigger)
      c.object->setCollisionFlags(c.object->getCollisionFlags() |
                                  btCollisionObject::CF_NO_CONTACT_RESPONSE);
    c.object->setWorldTransform(standalonePose(c));
    c.stamp = poseStamp(o);
  }
  if (active && !c.inWorld) {
    // Catches moves made while the collider was out of the world. Right after building the stamps
    // agree, so the first insertion does not count as a move.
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
    thawAll();
    wakeAround(*c.object);
  } else if (!active && c.inWorld) {
    wakeAround(*c.object);
    dynamics.removeRigidBody(c.object.get());
    c.inWorld = false;
    thawAll();
  } else if (c.inWorld) {
    // An unchanged stamp means neither the object nor a parent was written, and the sync ends
    // here.
    unsigned s = poseStamp(o);
    if (s != c.stamp) {
      c.stamp = s;
      ++c.moves;
      // This must run before the new pose is set, since wakeAround looks at where the object is
      // now; the call at the end covers the place it arrives at.
      if (!c.attached) wakeAround(*c.object);  // what rested where it was falls
      c.object->setWorldTransform(standalonePose(c));
      c.object->setInterpolationWorldTransform(c.object->getWorldTransform());
      // The broadphase keeps its own copy of the bounds, which setting the transform does not
      // touch.
      dynamics.updateSingleAabb(c.object.get());
      // One riding on a body moves with it every frame: a manifold it leaves goes
      // from the list, which the scan sees for itself.
      if (!c.attached) thawAll();
      wakeAround(*c.object);
    }
  }
}

// Sleeping bodies where a static collider or trigger appears wake up to meet it,
// and those where one was, to fall or leave it.
void Physics::World::wakeAround(btRigidBody& object) {
  btVector3 lo, hi;
  object.getCollisionShape()->getAabb(object.getWorldTransform(), lo, hi);
  for (auto& b : bodies) {
    // Held bodies are passed over, as are those outside the world or already awake. The rest are
    // compared by bounding box only, so a near miss may wake a body too.
    if (!b->inWorld || b->kinematic || b->body->isActive()) continue;
    btVector3 blo, bhi;
    b->body->getAabb(blo, bhi);
    if (TestAabbAgainstAabb2(lo, hi, blo, bhi)) b->body->activate(true);
  }
}

}  // namespace engine
