/*
 * Composes world values by walking up the parents on each call; nothing is cached, so moving a
 * parent needs no update below it. version_ therefore counts only a transform's own changes, not
 * its parents'. Setters for world values convert to local ones and store through the local
 * setters, which do the counting.
 */
#include "engine/objects/transform.h"

#include "engine/objects/game_object.h"

namespace engine {

const Transform* Transform::parentTransform() const {
  GameObject* parent = owner_->parent();
  return parent ? &parent->transform() : nullptr;
}

void Transform::setLocalEulerAngles(Vec3 degrees) {
  localEuler_ = degrees;
  changed();
}

void Transform::setLocalScale(Vec3 s) {
  localScale_ = s;
  changed();
}

Quat Transform::rotation() const {
  Quat local = localRotation();
  const Transform* parent = parentTransform();
  return parent ? parent->rotation() * local : local;
}

Vec3 Transform::position() const {
  const Transform* parent = parentTransform();
  if (!parent) return localPosition_;
  Vec3 scale = parent->localScale_;
  for (const Transform* p = parent->parentTransform(); p; p = p->parentTransform())
    scale = scale * p->localScale_;
  // Scales multiply per axis up the chain. With scales 2 and 3 above, no rotation and the parent
  // at x = 10, local x = 1 lands at 10 + 1 * 6 = 16.
  return parent->position() + parent->rotation().rotate(localPosition_ * scale);
}

void Transform::setPosition(Vec3 world) {
  const Transform* parent = parentTransform();
  if (!parent) {
    setLocalPosition(world);
    return;
  }
  Vec3 scale = parent->localScale_;
  for (const Transform* p = parent->parentTransform(); p; p = p->parentTransform())
    scale = scale * p->localScale_;
  Vec3 local = parent->rotation().inverse().rotate(world - parent->position());
  // Undoes position(): (16 - 10) / 6 = 1. An axis scaled to zero has no inverse and gets 0 instead
  // of a division by zero.
  setLocalPosition({scale.x != 0 ? local.x / scale.x : 0, scale.y != 0 ? local.y / scale.y : 0,
                    scale.z != 0 ? local.z / scale.z : 0});
}

Vec3 Transform::eulerAngles() const {
  const Transform* parent = parentTransform();
  if (!parent) return localEuler_;
  Quat parentRotation = parent->rotation();
  // Skips the quaternion round trip, so a stored 725 comes back as 725.
  if (parentRotation.isIdentity()) return localEuler_;
  return (parentRotation * localRotation()).toEuler();
}

void Transform::setEulerAngles(Vec3 worldDegrees) {
  const Transform* parent = parentTransform();
  Quat parentRotation = parent ? parent->rotation() : Quat{};
  if (parentRotation.isIdentity()) {
    setLocalEulerAngles(worldDegrees);
    return;
  }
  setLocalEulerAngles((parentRotation.inverse() * Quat::fromEuler(worldDegrees)).toEuler());
}

void Transform::rotateSelf(Vec3 d) {
  // Turning about one axis of an object whose other angles are zero keeps the
  // angles readable (and unbounded); anything else goes through quaternions.
  Vec3 e = localEuler_;
  // A y angle of 350 turned by 20 becomes 370, since plain addition does not wrap.
  bool onlyY = d.x == 0 && d.z == 0 && e.x == 0 && e.z == 0;
  bool onlyZ = d.x == 0 && d.y == 0 && e.x == 0 && e.y == 0;
  bool onlyX = d.y == 0 && d.z == 0 && e.y == 0 && e.z == 0;
  if (onlyX || onlyY || onlyZ) {
    setLocalEulerAngles(e + d);
    return;
  }
  setLocalEulerAngles((localRotation() * Quat::fromEuler(d)).toEuler());
}

}  // namespace engine
