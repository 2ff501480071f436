/*
 * Sums the clips held in a fixed set of slots and a synthesized engine tone into one stereo
 * buffer. The setters store their values under the lock, and render() holds that lock while it
 * mixes, so a change lands between buffers and not inside one. A voice's position advances only in
 * render(), and playing() reads it to tell when a one-shot has run out.
 */
#include "engine/audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {

void Mixer::start(int slot, std::shared_ptr<const Clip> clip, bool loop) {
  if (slot < 0 || slot >= kMaxVoices) return;
  std::lock_guard g(lock_);
  voices_[slot] = Voice{std::move(clip), 0, loop, true};
}

void Mixer::stop(int slot) {
  if (slot < 0 || slot >= kMaxVoices) return;
  std::shared_ptr<const Clip> old;  // freed outside the lock
  {
    std::lock_guard g(lock_);
    old = std::move(voices_[slot].clip);
    voices_[slot] = Voice{};
  }
}

void Mixer::setAudible(int slot, bool audible) {
  if (slot < 0 || slot >= kMaxVoices) return;
  std::lock_guard g(lock_);
  voices_[slot].audible = audible;
}

bool Mixer::playing(int slot) const {
  if (slot < 0 || slot >= kMaxVoices) return false;
  std::lock_guard g(lock_);
  const Voice& v = voices_[slot];
  // A finished one-shot keeps its clip but gives false here, because its position has reached the
  // sample count.
  return v.clip && (v.loop || v.position < v.clip->samples.size());
}

void Mixer::setEngine(float hz, float gain) {
  std::lock_guard g(lock_);
  engineHz_ = std::max(0.0f, hz);
  engineGain_ = std::clamp(gain, 0.0f, 1.0f);
}

void Mixer::setVolumes(float master, float music, float effects) {
  std::lock_guard g(lock_);
  master_ = std::clamp(master, 0.0f, 1.0f);
  music_ = std::clamp(music, 0.0f, 1.0f);
  effects_ = std::clamp(effects, 0.0f, 1.0f);
}

void Mixer::setMuted(bool muted) {
  std::lock_guard g(lock_);
  muted_ = muted;
}

void Mixer::render(float* out, int frames) {
  std::fill(out, out + static_cast<size_t>(frames) * 2, 0.0f);
  std::lock_guard g(lock_);
  // Leaving after the fill hands out silence, and no position or oscillator state moves.
  if (muted_) return;
  for (Voice& v : voices_) {
    if (!v.clip || !v.audible || v.clip->samples.empty()) continue;
    const std::vector<float>& s = v.clip->samples;
    float gain = master_ * (v.clip->bus == Bus::Music ? music_ : effects_);
    for (int i = 0; i < frames; ++i) {
      // Tested before the read so a loop can wrap inside a buffer: 3 samples over 5 frames play 0,
      // 1, 2, 0, 1.
      if (v.position >= s.size()) {
        if (!v.loop) break;
        v.position = 0;
      }
      float x = s[v.position++] * gain;
      out[2 * i] += x;
      out[2 * i + 1] += x;
    }
  }
  // The engine: a pulse train rich in low harmonics, with a little noise for the
  // intake, following its target pitch and loudness over about 20 ms.
  const float follow = 1 - std::exp(-1.0f / (0.02f * static_cast<float>(rate_)));
  const float targetGain = engineGain_ * master_ * effects_;
  constexpr float kTau = 2 * std::numbers::pi_v<float>;
  for (int i = 0; i < frames; ++i) {
    hzNow_ += (engineHz_ - hzNow_) * follow;
    gainNow_ += (targetGain - gainNow_) * follow;
    // The smoothing only approaches zero, so a tiny remainder is cut to exact silence. A rising
    // note starts just as small, hence the test on the target too.
    if (gainNow_ < 1e-5f && targetGain == 0) {
      gainNow_ = 0;
      continue;
    }
    phase_ += hzNow_ / static_cast<float>(rate_);
    // Keeping the phase in 0..1 preserves float precision, and the whole-number harmonics join
    // smoothly at the wrap.
    phase_ -= std::floor(phase_);
    noise_ = noise_ * 1664525u + 1013904223u;
    float white = static_cast<float>(noise_ >> 8) / static_cast<float>(1 << 24) * 2 - 1;
    float p = kTau * phase_;
    float x = 0.55f * std::sin(p) + 0.3f * std::sin(2 * p + 0.5f) + 0.15f * std::sin(3 * p + 1.1f) +
              0.06f * white;
    x *= gainNow_;
    out[2 * i] += x;
    out[2 * i + 1] += x;
  }
  // Voices add without scaling, so two at 0.8 reach 1.6 and are cut to 1.
  for (int i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

}  // namespace engine
