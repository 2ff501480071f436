#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/objects/object_ref.h"
#include "engine/routines/routine.h"

namespace engine {

class Engine;
class GameObject;
class Transform;
class Collider;
struct Collision;
struct TypeInfo;

// Base of every behaviour attached to a scene object.
//
// Hooks, in the order they can fire:
//  - Awake: once, when the object is created (scene load or spawn), after every
//    object of that load exists and its fields are set, before any Start of it.
//  - Start: once, in the first frame the component is active, before its first Update.
//  - Update: every frame while the object is active in the hierarchy.
//  - OnTriggerEnter: once per entry, when this object's collider (or a collider of
//    the rigid body on this object) enters a trigger, or another collider enters
//    this object's trigger; `other` is the collider on the far side.
//  - OnCollisionEnter: once per new solid contact.
//  - OnMouseDown: when a press of the pointer (mouse button or a touch) begins over
//    this object's collider (the nearest along the main camera's view); once per press.
//  - OnMouseDrag: every frame after that while the press is held, wherever it moves.
//  - OnMouseUp: once, when that press ends (if the object still lives).
//  - OnDisable: when the object stops being active in the hierarchy, and before
//    OnDestroy. Routines started by the component end at this point.
//  - OnDestroy: once, when the object or the component is destroyed.
class Component {
 public:
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  virtual ~Component();

  virtual void Awake() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void OnTriggerEnter(Collider& other) { (void)other; }
  virtual void OnCollisionEnter(const Collision& collision) { (void)collision; }
  virtual void OnMouseDown() {}
  virtual void OnMouseDrag() {}
  virtual void OnMouseUp() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

  GameObject& gameObject() const { return *object_; }
  Transform& transform() const;
  Engine& engine() const;
  const TypeInfo& type() const { return *type_; }
  std::string_view typeName() const { return typeName_; }
  uint64_t serial() const { return serial_; }
  bool isRemoved() const { return removed_; }

  // Runs the routine at once up to its first wait; it then belongs to this component
  // and ends when the object is destroyed or deactivated.
  void StartCoroutine(Routine routine);
  // Calls a registered operation of this component by name after `seconds` of game
  // time, unless the object is destroyed first.
  void Invoke(std::string_view method, float seconds);
  // Removes this component from its object at the end of the frame.
  void destroySelf();

 private:
  friend class GameObject;
  friend class Engine;
  friend class Lifecycle;

  // Started and its object active in the hierarchy: the one flag the Update pass
  // reads, next to the vtable pointer it loads anyway, not in the object.
  bool runs_ = false;
  GameObject* object_ = nullptr;
  const TypeInfo* type_ = nullptr;
  std::string_view typeName_;  // the registered name, owned by the type's record
  uint64_t serial_ = 0;
  bool awoken_ = false;
  bool started_ = false;
  bool removed_ = false;
  bool updates_ = false;  // its type has an Update
  bool follows_ = false;  // and a step-7 operation
  RoutineSlots routines_;  // scheduler slots owned by this component
};

template <class T>
ComponentRef<T>::ComponentRef(T* component)
    : object_(component ? &component->gameObject() : nullptr),
      component_(component),
      serial_(component ? component->serial() : 0) {}

}  // namespace engine
