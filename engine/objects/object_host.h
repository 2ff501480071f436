#pragma once

#include <string_view>
#include <typeindex>

#include "engine/routines/routine.h"

namespace engine {

class Component;
class GameObject;
struct TypeInfo;

// What scene objects ask of the world that runs them: the name index, the
// lifecycle and their routines. The engine implements it; objects know no more of
// the engine than this (and hand out Engine& to game code without looking inside).
class ObjectHost {
 public:
  virtual void nameChanging(GameObject& object) = 0;  // before a rename
  virtual void nameChanged(GameObject& object) = 0;   // after it
  virtual void activeChanged(GameObject& object, bool nowActive) = 0;
  // After the object took another parent (or none).
  virtual void parentChanged(GameObject& object) { (void)object; }
  virtual Component& addComponent(GameObject& object, const TypeInfo& type) = 0;
  // Throws std::logic_error for a type that was never registered.
  virtual Component& addComponent(GameObject& object, std::type_index type) = 0;
  virtual void removeComponent(Component& component) = 0;
  virtual void startRoutine(Component& owner, Routine routine) = 0;
  virtual void invoke(Component& owner, std::string_view method, float seconds) = 0;

 protected:
  ~ObjectHost() = default;
};

}  // namespace engine
