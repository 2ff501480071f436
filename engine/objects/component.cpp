#include "engine/objects/component.h"

#include "engine/core/engine.h"

namespace engine {

Component::~Component() = default;

Transform& Component::transform() const { return object_->transform(); }
Engine& Component::engine() const { return object_->engine(); }

void Component::StartCoroutine(Routine routine) {
  engine().routines().start(*this, std::move(routine));
}

void Component::Invoke(std::string_view method, float seconds) {
  std::string name(method);
  engine().routines().callLater(*this, seconds, [this, name] {
    engine().callMethod(*this, name, "Invoke");
  });
}

void Component::destroySelf() { engine().removeComponent(*this); }

}  // namespace engine
