/*
 * Moves an object with the pointer: a press records the offset from pointer to object in world
 * space, each drag adds it back, and release shows the cursor, with each step raising its own
 * event last.
 */
#include "game/frontend/Drag.h"

#include "engine/core/engine.h"

namespace {

engine::Camera* mainCamera(engine::Engine& e) {
  engine::Camera* first = e.findComponent<engine::Camera>();
  if (!first || first->main) return first;
  for (engine::GameObject* o : e.objects())
    if (o->activeInHierarchy())
      if (auto* cam = o->tryGet<engine::Camera>(); cam && cam->main) return cam;
  return nullptr;
}

}  // namespace

engine::Vec3 Drag::pointerInWorld() {
  if (!camera_) camera_ = mainCamera(engine());
  const engine::Vec2 p = engine().input().mousePosition();
  return camera_->screenToWorldPoint({p.x, p.y, 0});
}

void Drag::OnMouseDown() {
  camera_ = mainCamera(engine());
  // Grabbing at x 2.0 an object placed at 2.5 stores 0.5, so it does not jump to the pointer.
  offset = transform().position() - pointerInWorld();
  if (!ActionDownEvent.empty()) ActionDownEvent.raise();
}

void Drag::OnMouseDrag() {
  engine::Vec3 p = pointerInWorld() + offset;
  p.z = 0;
  transform().setPosition(p);
  if (!ActionMoveEvent.empty()) ActionMoveEvent.raise();
}

void Drag::OnMouseUp() {
  engine().input().setCursorVisible(true);
  if (!ActionUpEvent.empty()) ActionUpEvent.raise();
}
