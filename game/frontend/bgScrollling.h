#pragma once

#include "engine/math/vec.h"
#include "engine/objects/component.h"
#include "engine/packages/effects.h"

// Scrolls the main texture of its renderer's shared material along x (so every
// object drawn with that material scrolls together) and starts the scene's
// "collision" and "partical1" particle systems. The material gets its start offset
// back when the component is disabled.
class bgScrollling : public engine::Component {
 public:
  static constexpr const char* kTypeName = "bgScrollling";

  float speed = 0;             // texture cycles per second along x
  engine::Vec2 savedOffset{};  // offset found at start

  void Start() override;
  void Update() override;
  void OnDisable() override;

 private:
  engine::Material* material_ = nullptr;  // the renderer's shared material, from Start
};
