#pragma once

#include "engine/objects/component.h"
#include "engine/objects/object_ref.h"

// The background-music object: the first copy plays on across scene loads; a copy
// met later (back in the scene that carries it) removes itself, silently.
class BgSoundController : public engine::Component {
 public:
  static constexpr const char* kTypeName = "BgSoundController";

  static engine::ComponentRef<BgSoundController> instance;
  static engine::ComponentRef<BgSoundController> Instance() { return instance; }

  void Awake() override;
};
