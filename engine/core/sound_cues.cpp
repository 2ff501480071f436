// The sound system's look at the scene: which sources the played names are. The
// audio side reads only what is handed to it here.
#include "engine/audio/sound_system.h"
#include "engine/core/engine.h"
#include "engine/packages/audio_source.h"

namespace engine {

void SoundSystem::update(Engine& engine, const VehicleController* driven) {
  started_.clear();
  for (const auto& [name, clipName] : pending_) {
    GameObject* o = engine.findActive(name);
    AudioSource* source = o ? o->tryGet<AudioSource>() : nullptr;
    if (source && source->clip == clipName && source->isPlaying()) started_.push_back(source);
  }
  pending_.clear();
  apply(started_, engine.platform().audioPaused(), driven);
}

}  // namespace engine
