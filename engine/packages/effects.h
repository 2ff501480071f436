#pragma once

#include <string>

#include "engine/math/vec.h"
#include "engine/objects/component.h"

namespace engine {

class ParticleSystem : public Component {
 public:
  static constexpr const char* kTypeName = "ParticleSystem";
  bool playOnAwake = false;
  int sortingOrder = 0;  // of its renderer
  bool playing = false;

  void Awake() override { playing = playOnAwake; }
  void Play() { playing = true; }
  void Stop() { playing = false; }
};

// A material shared by every renderer that names it; its main-texture offset moves
// all of them at once.
struct Material {
  std::string name;
  Vec2 mainTextureOffset{};
};

class MeshRenderer : public Component {
 public:
  static constexpr const char* kTypeName = "MeshRenderer";
  std::string material = "default";
  std::string mesh = "box";
  Color color{};

  Material& sharedMaterial() const;
};

// The view of a scene. Screen points map to the world through an orthographic
// projection of `orthographicSize` half-height over a screen of the given pixels,
// counted as a window counts them: origin top left, y growing downwards.
class Camera : public Component {
 public:
  static constexpr const char* kTypeName = "Camera";
  bool main = true;
  float orthographicSize = 5;
  float screenWidth = 1280, screenHeight = 720;
  float fieldOfView = 60;

  // `screen` is (x, y) in those pixels and, as z, the distance in front of the
  // camera along its view.
  Vec3 screenToWorldPoint(Vec3 screen) const;
};

}  // namespace engine
