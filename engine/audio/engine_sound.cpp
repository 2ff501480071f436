#include "engine/audio/engine_sound.h"

#include <algorithm>
#include <cmath>

namespace engine {

EngineSoundModel::Note EngineSoundModel::note(float speed, float maxSpeed, float throttle) const {
  float ratio = std::clamp(std::abs(speed) / std::max(1.0f, maxSpeed), 0.0f, 1.0f);
  float load = std::clamp(std::abs(throttle), 0.0f, 1.0f);
  // Where in its gear the engine is: 0 just after a shift, 1 at the redline.
  float g = ratio * static_cast<float>(std::max(1, gears));
  float inGear = g >= gears ? 1.0f : g - std::floor(g);
  if (g >= 1 && inGear < 0.01f) inGear = 0.01f;
  float rev = g < 1 ? inGear : 0.35f + 0.65f * inGear;
  Note n;
  n.hz = idleHz + (redlineHz - idleHz) * (0.15f * load + 0.85f * rev);
  n.gain = idleGain + (fullGain - idleGain) * std::clamp(0.6f * load + 0.4f * ratio, 0.0f, 1.0f);
  return n;
}

}  // namespace engine
