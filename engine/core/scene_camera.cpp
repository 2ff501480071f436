/*
 * Picks the camera the scene is seen through and turns it into a view. sceneCamera() walks the
 * engine's objects and keeps the one with the best cameraRank(); sceneCameraView() takes the
 * winner's transform and field of view, reading the scene afresh on each call.
 */
#include "engine/core/scene_camera.h"

#include "engine/core/engine.h"
#include "engine/packages/effects.h"
#include "engine/packages/vehicles.h"
#include "engine/physics/bodies.h"

namespace engine {

int cameraRank(const Camera& camera) {
  return camera.main ? (camera.gameObject().tryGet<VehicleCamera>() ? 3 : 2) : 1;
}

const Camera* sceneCamera(const Engine& engine) {
  const Camera* best = nullptr;
  int bestScore = 0;
  engine.forEachObject([&](GameObject& o) {
    if (!o.activeInHierarchy()) return;
    const Camera* cam = o.tryGet<Camera>();
    if (!cam) return;
    const int score = cameraRank(*cam);
    // Ranks start at 1, so the first active camera beats the initial 0.
    if (score > bestScore) best = cam, bestScore = score;
  });
  return best;
}

std::optional<CameraView> sceneCameraView(const Engine& engine, int width, int height,
                                          float followPitchUp) {
  const Camera* cam = sceneCamera(engine);
  if (!cam) return std::nullopt;
  const Transform& t = cam->gameObject().transform();
  Quat rotation = t.rotation();
  // A follow camera whose target is gone keeps its own rotation, though cameraRank() still gives
  // it 3 when main.
  if (const auto* follow = cam->gameObject().tryGet<VehicleCamera>(); follow && follow->target.get())
    rotation = rotation * Quat::axisAngle({1, 0, 0}, -followPitchUp);
  const bool ground = engine.findComponent<Terrain>() != nullptr;
  return CameraView::make(t.position(), rotation, cam->fieldOfView, width, height, 0.3f,
                          ground ? 2000.0f : 500.0f);
}

}  // namespace engine
