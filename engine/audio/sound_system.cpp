/*
 * Matches the mixer's voices to the game's audio sources once a frame. A slot index means the same
 * voice in slots_ and in the mixer, so the two must change together. apply() first gives started
 * sources a slot, then sweeps all slots to release ended voices and refresh audibility, and last
 * sets the engine note.
 */
#include "engine/audio/sound_system.h"

#include "engine/log/log.h"
#include "engine/objects/game_object.h"
#include "engine/packages/audio_source.h"
#include "engine/packages/vehicles.h"

namespace engine {

void SoundSystem::sourcePlayed(const std::string& objectName, const std::string& clipName) {
  pending_.emplace_back(objectName, clipName);
}

std::shared_ptr<const Clip> SoundSystem::clip(const std::string& name) {
  if (auto it = clips_.find(name); it != clips_.end()) return it->second;
  auto made = std::make_shared<Clip>();
  if (!synthesizeClip(name, mixer_.sampleRate(), *made)) {
    // insert() reports true only for a new name, so a missing clip is logged once however often it
    // is played.
    if (unknownClips_.insert(name).second)
      log_.error("sound: no clip named '" + name + "'; its sources stay silent");
    return nullptr;
  }
  // The cache holds its own reference, so a clip outlives the voices that play it and is
  // synthesized once.
  clips_.emplace(name, made);
  return made;
}

void SoundSystem::startVoice(AudioSource& source) {
  std::shared_ptr<const Clip> c = clip(source.clip);
  if (!c) return;
  int slot = -1;
  // Playing again restarts the source's own voice.
  for (int i = 0; i < Mixer::kMaxVoices && slot < 0; ++i)
    if (slots_[i].get() == &source) slot = i;
  for (int i = 0; i < Mixer::kMaxVoices && slot < 0; ++i)
    if (!slots_[i].get()) slot = i;
  if (slot < 0) {
    log_.error("sound: more than " + std::to_string(Mixer::kMaxVoices) + " sounds at once; '" +
               source.clip + "' is dropped");
    return;
  }
  slots_[slot] = ComponentRef<AudioSource>(&source);
  mixer_.start(slot, std::move(c), source.loop);
  mixer_.setAudible(slot, source.isAudible());
}

void SoundSystem::apply(const std::vector<AudioSource*>& started, bool audioPaused,
                        const VehicleController* driven) {
  // Starting before the sweep lets a source that is played again reuse its slot before the sweep
  // could release it.
  for (AudioSource* source : started) startVoice(*source);

  for (int i = 0; i < Mixer::kMaxVoices; ++i) {
    if (!slots_[i]) {
      if (mixer_.playing(i)) mixer_.stop(i);  // the source died
      continue;
    }
    AudioSource* s = slots_[i].get();
    // Either side can end a voice: the source stopped, or a one-shot ran out of samples. A paused
    // voice does not advance, so it keeps its slot.
    if (!s->isPlaying() || !mixer_.playing(i)) {
      mixer_.stop(i);
      slots_[i] = {};
      continue;
    }
    mixer_.setAudible(i, s->isAudible());
  }

  if (driven && !audioPaused) {
    EngineSoundModel::Note n = model_.note(driven->speed(), driven->maxSpeed, driven->throttle);
    mixer_.setEngine(n.hz, n.gain);
  } else {
    // The mixer glides to this zero, so the note fades out instead of cutting off.
    mixer_.setEngine(0, 0);
  }
}

int SoundSystem::voices() const {
  int n = 0;
  for (const auto& s : slots_) n += s ? 1 : 0;
  return n;
}

}  // namespace engine
