#pragma once

#include <optional>
#include <string_view>

namespace engine {

// Easing curves by their usual names; progress 0..1 in, eased progress out
// (elastic and back curves overshoot).
using EaseFn = float (*)(float);

enum class Ease {
  Linear,
  InQuad, OutQuad, InOutQuad,
  InCubic, OutCubic, InOutCubic,
  InSine, OutSine, InOutSine,
  InExpo, OutExpo, InOutExpo,
  InElastic, OutElastic, InOutElastic,
  InBounce, OutBounce, InOutBounce,
  InBack, OutBack, InOutBack,
};

EaseFn easeFunction(Ease ease);
// "linear", "easeOutSine", "easeOutElastic", ... (case-insensitive).
[[nodiscard]] std::optional<Ease> easeByName(std::string_view name);

}  // namespace engine
