/*
 * Passes a component's requests on to its object or that object's host, which keeps the routines,
 * delayed calls and removals; object_ starts null, so the component must be attached before any of
 * these is called.
 */
#include "engine/objects/component.h"

#include "engine/objects/game_object.h"
#include "engine/objects/object_host.h"

namespace engine {

Component::~Component() = default;

Transform& Component::transform() const { return object_->transform(); }
Engine& Component::engine() const { return object_->engine(); }

void Component::StartCoroutine(Routine routine) { object_->host_->startRoutine(*this, std::move(routine)); }

void Component::Invoke(std::string_view method, float seconds) {
  object_->host_->invoke(*this, method, seconds);
}

void Component::destroySelf() { object_->host_->removeComponent(*this); }

}  // namespace engine
