#pragma once

#include <cstdint>
#include <string>

namespace engine {

class GameObject;
class Component;

// A reference to a scene object that knows when the object has died: the engine
// keeps object shells in a pool and bumps a generation on destruction, so a stale
// reference reads as empty instead of dangling.
class ObjectRef {
 public:
  ObjectRef() = default;
  ObjectRef(GameObject* object);  // NOLINT: a reference is made from an object freely

  GameObject* get() const;
  explicit operator bool() const { return get() != nullptr; }
  // Dereferencing an empty or dead reference throws MissingObject.
  GameObject& operator*() const;
  GameObject* operator->() const { return &**this; }
  friend bool operator==(const ObjectRef& a, const ObjectRef& b) {
    return a.get() == b.get();
  }

 private:
  GameObject* object_ = nullptr;
  uint32_t generation_ = 0;
};

// A reference to a component of a given type, valid while the component is attached
// to a live object.
template <class T>
class ComponentRef {
 public:
  ComponentRef() = default;
  ComponentRef(T* component);  // NOLINT

  T* get() const;
  explicit operator bool() const { return get() != nullptr; }
  T& operator*() const;
  T* operator->() const { return &**this; }

 private:
  ObjectRef object_;
  T* component_ = nullptr;
  uint64_t serial_ = 0;
};

}  // namespace engine
