#include "engine/audio/clips.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace engine {
namespace {

constexpr float kTau = 2 * std::numbers::pi_v<float>;

// A short, dry tick: a pitched blip over a burst of noise, gone in 40 ms.
void click(int rate, Clip& c) {
  const int n = rate * 40 / 1000;
  c.samples.resize(n);
  uint32_t noise = 12345;
  for (int i = 0; i < n; ++i) {
    float t = static_cast<float>(i) / rate;
    noise = noise * 1664525u + 1013904223u;
    float white = static_cast<float>(noise >> 8) / static_cast<float>(1 << 24) * 2 - 1;
    float env = std::exp(-t * 120);
    c.samples[i] = env * (0.6f * std::sin(kTau * 1400 * t) + 0.25f * white);
  }
  c.bus = Bus::Effects;
}

// Menu music: an eight-bar loop of a I-vi-IV-V progression in C, a soft bass, a
// plucked arpeggio and a pad, 112 beats a minute. Loops without a seam because every
// note ends inside its bar.
void menuMusic(int rate, Clip& c) {
  constexpr float kBpm = 112;
  constexpr int kBars = 8, kBeatsPerBar = 4;
  // Chord roots (MIDI notes) per bar and the chord's intervals.
  constexpr int kRoots[kBars] = {48, 45, 41, 43, 48, 45, 41, 43};
  constexpr int kMinor[kBars] = {0, 1, 0, 0, 0, 1, 0, 0};
  const float beat = 60 / kBpm;
  const int n = static_cast<int>(beat * kBeatsPerBar * kBars * rate);
  c.samples.assign(n, 0);
  auto hz = [](float midi) { return 440 * std::pow(2.0f, (midi - 69) / 12); };
  for (int i = 0; i < n; ++i) {
    float t = static_cast<float>(i) / rate;
    int b = static_cast<int>(t / beat);  // beat index
    int bar = b / kBeatsPerBar;
    float inBeat = t - b * beat;
    float inBar = t - bar * beat * kBeatsPerBar;
    int root = kRoots[bar];
    int third = kMinor[bar] ? 3 : 4;
    int chord[3] = {root, root + third, root + 7};
    // Bass on the root, one note a beat.
    float bass = std::sin(kTau * hz(root - 12) * t) * std::exp(-inBeat * 3) * 0.35f;
    // Arpeggio: eighth notes over the chord, an octave up.
    float eighth = beat / 2;
    int step = static_cast<int>(inBar / eighth);
    float inStep = inBar - step * eighth;
    float f = hz(chord[step % 3] + 12 + (step % 4 == 3 ? 12 : 0));
    float tri = 2 / std::numbers::pi_v<float> * std::asin(std::sin(kTau * f * t));
    float arp = tri * std::exp(-inStep * 9) * 0.22f;
    // Pad: the chord held, fading in and out across the bar.
    float barLen = beat * kBeatsPerBar;
    float swell = std::sin(std::numbers::pi_v<float> * inBar / barLen);
    float pad = 0;
    for (int note : chord) pad += std::sin(kTau * hz(note + 12) * t);
    pad *= 0.05f * swell;
    c.samples[i] = bass + arp + pad;
  }
  c.bus = Bus::Music;
}

// A short rising fanfare for a win: four plucked notes of a C major arpeggio, the
// last one held, 1.2 s in all.
void fanfare(int rate, Clip& c) {
  constexpr float kNotes[] = {60, 64, 67, 72};  // MIDI
  constexpr float kStep = 0.14f;                // s between notes
  const int n = static_cast<int>(rate * 1.2f);
  c.samples.assign(n, 0);
  for (int i = 0; i < n; ++i) {
    float t = static_cast<float>(i) / rate;
    float v = 0;
    for (int k = 0; k < 4; ++k) {
      float local = t - k * kStep;
      if (local < 0) break;
      float f = 440 * std::pow(2.0f, (kNotes[k] - 69) / 12);
      float decay = k == 3 ? 2.5f : 9.0f;
      float tone = std::sin(kTau * f * t) + 0.3f * std::sin(kTau * 2 * f * t);
      v += tone * std::exp(-local * decay) * std::min(1.0f, local * 200);
    }
    c.samples[i] = 0.28f * v;
  }
  c.bus = Bus::Effects;
}

struct Synth {
  std::string_view name;
  void (*make)(int rate, Clip& c);
};
constexpr Synth kClips[] = {{"click", &click}, {"menu_music", &menuMusic}, {"fanfare", &fanfare}};

}  // namespace

bool synthesizeClip(std::string_view name, int sampleRate, Clip& out) {
  for (const Synth& s : kClips)
    if (s.name == name) {
      s.make(sampleRate, out);
      return true;
    }
  return false;
}

}  // namespace engine
