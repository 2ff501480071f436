#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <typeindex>

#include "engine/objects/missing_object.h"
#include "engine/objects/object_host.h"
#include "engine/objects/component.h"
#include "engine/objects/transform.h"

namespace engine {

class Engine;
struct TypeInfo;

// A scene object: name, tag, active flag, place in the hierarchy, transform and
// components. Objects are created and destroyed only through the Engine, which
// keeps their shells pooled so that ObjectRefs can tell a dead object.
class GameObject {
 public:
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  const std::string& name() const { return name_; }
  void setName(std::string name);
  const std::string& tag() const { return tag_; }
  void setTag(std::string tag) { tag_ = std::move(tag); }
  bool compareTag(std::string_view tag) const { return tag_ == tag; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  // Activating runs Start of components that have not started (next frame);
  // deactivating runs OnDisable and ends the components' routines, also on children.
  void SetActive(bool active);

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  GameObject* parent() const { return parent_; }
  const std::vector<GameObject*>& children() const { return children_; }
  // Re-parents; with keepWorld the world position and rotation stay where they are.
  // Throws std::invalid_argument, changing nothing, for a parent inside this object.
  void setParent(GameObject* parent, bool keepWorld = true);
  // The first child (or deeper descendant, breadth first) with that name.
  [[nodiscard]] GameObject* findChild(std::string_view name) const;
  // "Parent/Child/Grandchild" from the root.
  std::string path() const;

  Engine& engine() const { return *engine_; }
  bool isAlive() const { return alive_; }
  uint32_t generation() const { return generation_; }
  // True from destroy() until the shell is recycled at the end of the frame.
  bool isDestroyPending() const { return destroyPending_; }

  // Adds a component by type and runs its Awake at once.
  template <class T>
  T& addComponent();
  Component& addComponent(const TypeInfo& type);

  template <class T>
  [[nodiscard]] T* tryGet() const;
  // Throws MissingObject when the object has no such component.
  template <class T>
  T& get() const;
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  [[nodiscard]] Component* findComponent(std::string_view typeName) const;

 private:
  friend class Engine;
  friend class Lifecycle;
  friend class Component;
  friend class ObjectWorld;
  GameObject(Engine& engine, ObjectHost& host) : engine_(&engine), host_(&host), transform_(*this) {}
  void refreshActiveInHierarchy(bool parentActive);

  Engine* engine_;
  ObjectHost* host_;
  // What a reference's check, a tween's write and a physics sync read together sit
  // together: liveness, the parent and the transform.
  uint32_t generation_ = 1;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool alive_ = false;
  bool destroyPending_ = false;
  GameObject* parent_ = nullptr;
  Transform transform_;
  std::string name_;
  std::string tag_ = "Untagged";
  std::vector<GameObject*> children_;
  std::vector<std::unique_ptr<Component>> components_;
  uint64_t creationOrder_ = 0;
  int sceneHandle_ = 0;  // 0: kept across loads
};

template <class T>
T& GameObject::addComponent() {
  return static_cast<T&>(host_->addComponent(*this, std::type_index(typeid(T))));
}

template <class T>
T* GameObject::tryGet() const {
  for (const auto& c : components_)
    if (!c->isRemoved())
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
  return nullptr;
}

template <class T>
T& GameObject::get() const {
  if (T* t = tryGet<T>()) return *t;
  throw MissingObject("object '" + name_ + "' has no " + std::string(T::kTypeName) +
                      " component");
}

inline ObjectRef::ObjectRef(GameObject* object)
    : object_(object), generation_(object ? object->generation() : 0) {}

inline GameObject* ObjectRef::get() const {
  return object_ && object_->isAlive() && object_->generation() == generation_ ? object_
                                                                             : nullptr;
}

inline GameObject& ObjectRef::operator*() const {
  if (GameObject* o = get()) return *o;
  throw MissingObject(object_ ? "a reference to a destroyed object" : "an unset object reference");
}

template <class T>
T* ComponentRef<T>::get() const {
  GameObject* object = object_.get();
  if (!object || !component_) return nullptr;
  for (const auto& c : object->components())
    if (c.get() == component_ && c->serial() == serial_ && !c->isRemoved()) return component_;
  return nullptr;
}

template <class T>
T& ComponentRef<T>::operator*() const {
  if (T* t = get()) return *t;
  throw MissingObject(std::string("an unset or destroyed reference to a ") + T::kTypeName);
}

}  // namespace engine
