#include "game/frontend/BgSoundController.h"

#include "engine/core/engine.h"
#include "engine/packages/audio_source.h"

engine::ComponentRef<BgSoundController> BgSoundController::instance;

void BgSoundController::Awake() {
  if (BgSoundController* first = instance.get(); first && first != this) {
    // No second track, not even for the frame until the copy goes.
    for (const auto& c : gameObject().components())
      if (auto* source = dynamic_cast<engine::AudioSource*>(c.get())) {
        source->playOnAwake = false;
        source->Stop();
      }
    engine().destroy(gameObject());
    return;
  }
  instance = this;
  engine().keepAcrossLoads(gameObject());
}
