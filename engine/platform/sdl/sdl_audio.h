#pragma once

#include <memory>

#include "engine/audio/mixer.h"

namespace engine {

class Log;

// The sound device: pulls stereo floats from its mixer on SDL's audio thread.
class SdlAudio {
 public:
  // Opens the default device; null, with one log line, when there is none (the
  // game then carries on silently).
  static std::unique_ptr<SdlAudio> open(Log& log);
  ~SdlAudio();

  Mixer& mixer() { return *mixer_; }

 private:
  SdlAudio() = default;
  static void pull(void* self, unsigned char* stream, int bytes);
  std::unique_ptr<Mixer> mixer_;
  unsigned device_ = 0;
};

}  // namespace engine
