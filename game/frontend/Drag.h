#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "engine/math/vec.h"
#include "engine/objects/component.h"
#include "engine/objects/object_ref.h"
#include "engine/packages/effects.h"

// An object that follows the pointer while it is pressed on the object's collider,
// keeping the grab point under the pointer and the object on the z = 0 plane.
// The front end that picks colliders calls OnMouseDown / OnMouseDrag / OnMouseUp
// (a scripted session can `call` them; the pointer is the mouse position, in window
// pixels with y growing downwards).
class Drag : public engine::Component {
 public:
  static constexpr const char* kTypeName = "Drag";

  // An event without arguments; subscribers hook and unhook themselves by receiver.
  class Event {
   public:
    void add(const void* receiver, std::function<void()> handler) {
      handlers_.emplace_back(receiver, std::move(handler));
    }
    void remove(const void* receiver) {
      std::erase_if(handlers_, [&](const auto& h) { return h.first == receiver; });
    }
    bool empty() const { return handlers_.empty(); }
    void raise() const {
      auto handlers = handlers_;  // a handler may unhook itself
      for (auto& [receiver, handler] : handlers) handler();
    }

   private:
    std::vector<std::pair<const void*, std::function<void()>>> handlers_;
  };

  engine::Vec3 offset{};  // object minus pointer at press time, world units
  Event ActionDownEvent;
  Event ActionMoveEvent;
  Event ActionUpEvent;

  void OnMouseDown() override;
  void OnMouseDrag() override;
  void OnMouseUp() override;

 private:
  // The pointer on the z = 0 depth of the main camera, in world space.
  engine::Vec3 pointerInWorld();
  engine::ComponentRef<engine::Camera> camera_;  // the main camera, found at the press
};
