// Solids that never move, added many at a time (the scenery): one compound body each
// set, so the broadphase holds one entry however many trunks and rocks it carries.

#include <cmath>
#include <memory>

#include "engine/physics/bullet_world.h"

namespace engine {

namespace {

// The key of a shape of these half extents: the sizes to a tenth of a millimetre.
uint64_t shapeKey(StaticPart::Shape shape, Vec3 h) {
  auto q = [](float v) { return static_cast<uint64_t>(std::lround(v * 1e4f)) & 0xFFFFF; };
  return static_cast<uint64_t>(shape) << 60 | q(h.x) << 40 | q(h.y) << 20 | q(h.z);
}

}  // namespace

int Physics::addStaticParts(std::span<const StaticPart> parts) {
  World& w = *world_;
  auto rec = std::make_unique<StaticPartsRec>();
  rec->compound = std::make_unique<btCompoundShape>(true, static_cast<int>(parts.size()));
  auto finite = [](Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
  constexpr float kLargest = 1000;  // m, half a side
  for (const StaticPart& p : parts) {
    const Vec3 h = p.halfExtents;
    if (!finite(p.center) || !finite(h) || !std::isfinite(p.yaw) || !(h.x > 0 && h.y > 0 && h.z > 0) ||
        h.x > kLargest || h.y > kLargest || h.z > kLargest)
      continue;
    std::unique_ptr<btCollisionShape>& shape = w.staticShapes[shapeKey(p.shape, h)];
    if (!shape) {
      if (p.shape == StaticPart::Shape::Cylinder)
        shape = std::make_unique<btCylinderShape>(btVector3(h.x, h.y, h.x));
      else
        shape = std::make_unique<btBoxShape>(bt(h));
      // Thin parts keep a margin that fits inside them.
      shape->setMargin(std::min(0.04f, 0.5f * std::min({h.x, h.y, h.z})));
    }
    const btTransform at(btQuaternion(btVector3(0, 1, 0), p.yaw * kDegToRad), bt(p.center));
    rec->compound->addChildShape(at, shape.get());
  }
  if (rec->compound->getNumChildShapes() == 0) return 0;
  btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, rec->compound.get());
  info.m_friction = 0.6f;
  rec->object = std::make_unique<btRigidBody>(info);
  rec->object->setUserPointer(nullptr);
  rec->object->setUserIndex(static_cast<int>(RecordKind::StaticParts));
  markSide(*rec->object, 0, 0);  // no collider: the contact scan passes it by
  w.dynamics.addRigidBody(rec->object.get(), kStaticGroup, kStaticMask);
  rec->object->forceActivationState(ISLAND_SLEEPING);
  w.thawAll();
  w.wakeAround(*rec->object);
  rec->handle = w.nextStaticHandle++;
  const int handle = rec->handle;
  w.staticParts.push_back(std::move(rec));
  return handle;
}

void Physics::removeStaticParts(int handle) {
  World& w = *world_;
  for (auto it = w.staticParts.begin(); it != w.staticParts.end(); ++it) {
    if ((*it)->handle != handle) continue;
    w.wakeAround(*(*it)->object);  // what rested on it falls
    w.dynamics.removeRigidBody((*it)->object.get());
    w.thawAll();
    w.staticParts.erase(it);
    return;
  }
}

}  // namespace engine
