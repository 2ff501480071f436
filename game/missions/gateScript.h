#pragma once

#include "engine/math/vec.h"
#include "engine/objects/component.h"
#include "engine/objects/object_ref.h"

namespace engine {
class Registry;
}
namespace game::missions {
void registerComponents(engine::Registry& registry);
}

// A gate on a trigger volume: the first time a vehicle's "Colliders" object drives
// in, its barrier swings open once and stays open for the rest of the scene.
class gateScript : public engine::Component {
 public:
  static constexpr const char* kTypeName = "gateScript";

  engine::ObjectRef g_name;  // the barrier that turns
  engine::Vec3 g_rot{};      // set in the scene; not read

  void Start() override;
  void OnTriggerEnter(engine::Collider& other) override;

 private:
  friend void game::missions::registerComponents(engine::Registry& registry);

  static constexpr float kOpenAngleX = -50;  // degrees, world, absolute
  static constexpr float kOpenSeconds = 2;

  bool firstTime = false;  // the gate has opened
};
