#pragma once

#include <atomic>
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
  // On the game's thread, once a frame: logs (once) that a pull on the audio thread
  // failed; that pull played silence.
  void reportFaults();

 private:
  explicit SdlAudio(Log& log) : log_(log) {}
  // SDL's C callback on its audio thread: nothing may leave it.
  static void pull(void* self, unsigned char* stream, int bytes) noexcept;
  Log& log_;
  std::unique_ptr<Mixer> mixer_;
  unsigned device_ = 0;
  std::atomic<int> faults_{0};
  bool faultLogged_ = false;
};

}  // namespace engine
