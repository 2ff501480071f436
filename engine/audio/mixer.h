#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/audio/clips.h"

namespace engine {

// Mixes the voices of the game into interleaved stereo floats. The game thread sets
// voices and levels; the audio device's thread pulls samples with render(). Both go
// through one short lock, so neither waits long.
class Mixer {
 public:
  static constexpr int kMaxVoices = 32;

  explicit Mixer(int sampleRate) : rate_(sampleRate) {}
  int sampleRate() const { return rate_; }

  // ---- game thread ----
  // Starts (or restarts from the top) the voice in `slot` 0..kMaxVoices-1 with a clip
  // that stays alive while it plays.
  void start(int slot, std::shared_ptr<const Clip> clip, bool loop);
  void stop(int slot);
  // A voice that is not audible holds its place and resumes where it was.
  void setAudible(int slot, bool audible);
  // True while the voice has samples left (a loop always has).
  bool playing(int slot) const;
  // The engine note: frequency in Hz and loudness 0..1 (0 is silent).
  void setEngine(float hz, float gain);
  void setVolumes(float master, float music, float effects);
  // Everything silent (the window is away); voices keep their places.
  void setMuted(bool muted);

  // ---- audio thread ----
  void render(float* stereo, int frames);

 private:
  struct Voice {
    std::shared_ptr<const Clip> clip;
    size_t position = 0;
    bool loop = false, audible = true;
  };
  int rate_;
  mutable std::mutex lock_;
  Voice voices_[kMaxVoices];
  float master_ = 1, music_ = 1, effects_ = 1;
  bool muted_ = false;
  float engineHz_ = 0, engineGain_ = 0;
  // The engine oscillator's state, smoothed per sample so changes do not click.
  float phase_ = 0, hzNow_ = 0, gainNow_ = 0;
  uint32_t noise_ = 1;
};

}  // namespace engine
