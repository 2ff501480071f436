#pragma once

#include <string_view>
#include <vector>

namespace engine {

// Which volume setting a sound follows.
enum class Bus { Music, Effects };

// A mono sound at the mixer's sample rate, samples -1..1.
struct Clip {
  std::vector<float> samples;
  Bus bus = Bus::Effects;
};

// Makes the clip of that name with our own synthesis (no sound files): "click",
// "menu_music". False for a name we do not know.
[[nodiscard]] bool synthesizeClip(std::string_view name, int sampleRate, Clip& out);

}  // namespace engine
