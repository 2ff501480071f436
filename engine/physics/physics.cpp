/*
 * Ties the physics components to the world and passes contacts on to game code. Components
 * register in Awake and leave in OnDestroy, and setters on a body store the value before telling
 * Physics. Each reported contact is first written to a ring of notes, then handed to the hooks of
 * both sides through guard_. Hooks may destroy objects or change components, so the loops test
 * again before each call.
 */
#include "engine/physics/physics.h"

#include <algorithm>

#include "engine/objects/game_object.h"
#include "engine/physics/engine_seam.h"

namespace engine {

void RigidBody::Awake() { physicsOf(engine()).add(*this); }
void RigidBody::OnDestroy() { physicsOf(engine()).remove(*this); }

void RigidBody::setKinematic(bool kinematic) {
  if (kinematic_ == kinematic) return;
  kinematic_ = kinematic;
  // A held body keeps no speed, so releasing it later starts from rest.
  if (kinematic) velocity_ = angularVelocity_ = {};
  physicsOf(engine()).kinematicChanged(*this);
}

void RigidBody::setVelocity(Vec3 v) {
  if (kinematic_) return;  // a held body does not move
  velocity_ = v;
  physicsOf(engine()).velocityChanged(*this);
}

void Collider::Awake() { physicsOf(engine()).add(*this); }
void Collider::OnDestroy() { physicsOf(engine()).remove(*this); }

RigidBody* Collider::attachedRigidBody() const {
  // The search starts at the collider's own object and the nearest body upwards wins.
  for (GameObject* o = &gameObject(); o; o = o->parent())
    if (RigidBody* b = o->tryGet<RigidBody>()) return b;
  return nullptr;
}

void Hitch::Awake() { physicsOf(engine()).add(*this); }
void Hitch::OnDestroy() { physicsOf(engine()).remove(*this); }

namespace {
// The components a collider's side is told through: its own object's, and those
// of the object carrying its rigid body.
template <class F>
void forEachSide(Collider& c, F&& f) {
  GameObject& own = c.gameObject();
  f(own);
  if (RigidBody* body = c.attachedRigidBody())
    if (&body->gameObject() != &own) f(body->gameObject());
}

template <class F>
void forEachComponent(GameObject& o, F&& f) {
  // Hooks may add components; only those present now are told.
  const size_t n = o.components().size();
  // The size is read again on each turn because a hook may also shorten the list.
  for (size_t i = 0; i < n && i < o.components().size(); ++i) {
    Component& c = *o.components()[i];
    if (!c.isRemoved() && o.activeInHierarchy()) f(c);
  }
}
}  // namespace

const Physics::ContactNote& Physics::contactNote(uint64_t serial) const {
  static const ContactNote kNone{};
  // A newer note overwrites the one kNotesKept serials before it, so the stored serial must match;
  // an overwritten or zero serial yields the empty note.
  const ContactNote& n = notes_[serial % kNotesKept];
  return n.serial == serial && serial != 0 ? n : kNone;
}

void Physics::note(Collider& mover, Collider& other, bool trigger) {
  RigidBody* a = mover.attachedRigidBody();
  RigidBody* b = other.attachedRigidBody();
  const Vec3 va = a ? a->velocity() : Vec3{}, vb = b ? b->velocity() : Vec3{};
  GameObject& side = a ? a->gameObject() : mover.gameObject();
  ContactNote& n = notes_[++reported_ % kNotesKept];
  // The speed is relative: 10 and 8 m/s in the same direction give 2.
  n = {reported_, &side, &other.gameObject(), trigger, side.transform().position(), (va - vb).length()};
}

void Physics::reportTriggerEnter(Collider& entering, Collider& trigger) {
  note(entering, trigger, true);
  ObjectRef enteringObject(&entering.gameObject()), triggerObject(&trigger.gameObject());
  // Only the trigger's own object is told, whereas the entering side also reaches the object
  // carrying its body.
  forEachComponent(trigger.gameObject(), [&](Component& c) {
    if (enteringObject)
      guard_("OnTriggerEnter", c, [&] { c.OnTriggerEnter(entering); });
  });
  forEachSide(entering, [&](GameObject& side) {
    forEachComponent(side, [&](Component& c) {
      if (triggerObject) guard_("OnTriggerEnter", c, [&] { c.OnTriggerEnter(trigger); });
    });
  });
}

void Physics::reportCollision(Collider& a, Collider& b) {
  {
    const RigidBody* ra = a.attachedRigidBody();
    const RigidBody* rb = b.attachedRigidBody();
    const float sa = ra ? ra->velocity().length() : 0, sb = rb ? rb->velocity().length() : 0;
    // The faster side is noted as the mover; on a tie it is `a`.
    if (sb > sa) note(b, a, false);
    else note(a, b, false);
  }
  ObjectRef aObject(&a.gameObject()), bObject(&b.gameObject());
  forEachSide(a, [&](GameObject& side) {
    forEachComponent(side, [&](Component& c) {
      if (bObject) guard_("OnCollisionEnter", c, [&] { c.OnCollisionEnter(Collision{b}); });
    });
  });
  forEachSide(b, [&](GameObject& side) {
    forEachComponent(side, [&](Component& c) {
      if (aObject) guard_("OnCollisionEnter", c, [&] { c.OnCollisionEnter(Collision{a}); });
    });
  });
}

}  // namespace engine
