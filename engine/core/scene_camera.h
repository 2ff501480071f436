#pragma once

#include <optional>

#include "engine/render/camera_view.h"

namespace engine {

class Camera;
class Engine;

// The camera a frame of the scene is seen through: the active main camera that
// follows a vehicle, else the active main camera, else any active camera; the first
// met of the highest rank.
const Camera* sceneCamera(const Engine& engine);
// That order as a rank: 3 main and following a vehicle, 2 main, 1 any other.
int cameraRank(const Camera& camera);
// Its view over a screen of that size as the frame view has it (the follow camera
// raised by `followPitchUp` degrees), without the interpolation between steps; for
// dumps and tools that report where objects appear. Nothing without a camera.
std::optional<CameraView> sceneCameraView(const Engine& engine, int width, int height,
                                          float followPitchUp = 12);

}  // namespace engine
