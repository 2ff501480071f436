#pragma once

#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/audio/clips.h"
#include "engine/audio/engine_sound.h"
#include "engine/audio/mixer.h"
#include "engine/objects/object_ref.h"

namespace engine {

class AudioSource;
class Engine;
class Log;
class VehicleController;

// Makes the mixer follow the game: every AudioSource that plays gets a voice with
// its clip (looping where it loops, silent under the global audio pause unless it
// ignores it, gone when it stops or its object dies), and the driven vehicle gets
// its engine note. Knows nothing of the audio device, so it runs in tests as is.
class SoundSystem {
 public:
  SoundSystem(Mixer& mixer, Log& log) : mixer_(mixer), log_(log) {}

  // A source started playing (the engine's "sound" event); taken up at the next update.
  void sourcePlayed(const std::string& objectName, const std::string& clip);
  // Once a frame, after the engine's frame. `driven` may be null (no vehicle). The
  // scene's side (which sources the played names are) is read by the engine, in
  // core/sound_cues.cpp; the rest is apply().
  void update(Engine& engine, const VehicleController* driven);
  // The frame's cues: the sources that started playing, whether audio is paused,
  // the driven vehicle (or null). Reads nothing else of the scene.
  void apply(const std::vector<AudioSource*>& started, bool audioPaused,
             const VehicleController* driven);
  // Voices in use (for tests).
  int voices() const;

  EngineSoundModel& engineModel() { return model_; }

 private:
  std::shared_ptr<const Clip> clip(const std::string& name);
  void startVoice(AudioSource& source);

  Mixer& mixer_;
  Log& log_;
  EngineSoundModel model_;
  std::array<ComponentRef<AudioSource>, Mixer::kMaxVoices> slots_{};
  std::unordered_map<std::string, std::shared_ptr<const Clip>> clips_;
  std::unordered_set<std::string> unknownClips_;
  std::vector<std::pair<std::string, std::string>> pending_;  // object name, clip
  std::vector<AudioSource*> started_;                          // reused by update
};

}  // namespace engine
