#pragma once

#include <string>

#include "engine/objects/component.h"

namespace engine {

// A sound on an object. Headless runs have no audio device: playing reports a
// "sound" event instead. Under the global audio pause a source is silent unless it
// ignores the pause (button clicks do).
class AudioSource : public Component {
 public:
  static constexpr const char* kTypeName = "AudioSource";

  std::string clip;
  bool playOnAwake = false;
  bool loop = false;
  bool ignoreListenerPause = false;

  void Awake() override;
  void Play();
  void Stop() { playing_ = false; }
  bool isPlaying() const { return playing_; }
  // Audible now: playing, and not silenced by the global pause.
  bool isAudible() const;

 private:
  bool playing_ = false;
};

}  // namespace engine
