/*
 * Maps each easing curve to a plain function pointer and to a text name, with Tweeny supplying the
 * maths. Both public lookups scan one constant table from the top, so an enum value, its name and
 * its function stay together in a single row. There is no mutable state, and calls need no order.
 */
#include "engine/tweens/easing.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <string>

#include <tweeny/tweeny.h>

namespace engine {
namespace {

// Gives each Tweeny curve type a plain float-to-float function whose address fits EaseFn.
template <class Curve>
float run(float p) {
  // Running from 0 to 1 makes the result the eased fraction itself, which a caller can scale to
  // its own range.
  return Curve::run(p, 0.0f, 1.0f);
}

struct EaseEntry {
  Ease ease;
  std::string_view name;
  EaseFn fn;
};

using E = tweeny::easing;
// Linear must stay first, because easeFunction falls back to row 0; the other rows may be in any
// order, since lookups compare fields and do not index by enum value. An enum value without a row
// would ease linearly and have no name.
constexpr std::array kEases{
    EaseEntry{Ease::Linear, "linear", &run<E::linearEasing>},
    EaseEntry{Ease::InQuad, "easeInQuad", &run<E::quadraticInEasing>},
    EaseEntry{Ease::OutQuad, "easeOutQuad", &run<E::quadraticOutEasing>},
    EaseEntry{Ease::InOutQuad, "easeInOutQuad", &run<E::quadraticInOutEasing>},
    EaseEntry{Ease::InCubic, "easeInCubic", &run<E::cubicInEasing>},
    EaseEntry{Ease::OutCubic, "easeOutCubic", &run<E::cubicOutEasing>},
    EaseEntry{Ease::InOutCubic, "easeInOutCubic", &run<E::cubicInOutEasing>},
    EaseEntry{Ease::InSine, "easeInSine", &run<E::sinusoidalInEasing>},
    EaseEntry{Ease::OutSine, "easeOutSine", &run<E::sinusoidalOutEasing>},
    EaseEntry{Ease::InOutSine, "easeInOutSine", &run<E::sinusoidalInOutEasing>},
    EaseEntry{Ease::InExpo, "easeInExpo", &run<E::exponentialInEasing>},
    EaseEntry{Ease::OutExpo, "easeOutExpo", &run<E::exponentialOutEasing>},
    EaseEntry{Ease::InOutExpo, "easeInOutExpo", &run<E::exponentialInOutEasing>},
    EaseEntry{Ease::InElastic, "easeInElastic", &run<E::elasticInEasing>},
    EaseEntry{Ease::OutElastic, "easeOutElastic", &run<E::elasticOutEasing>},
    EaseEntry{Ease::InOutElastic, "easeInOutElastic", &run<E::elasticInOutEasing>},
    EaseEntry{Ease::InBounce, "easeInBounce", &run<E::bounceInEasing>},
    EaseEntry{Ease::OutBounce, "easeOutBounce", &run<E::bounceOutEasing>},
    EaseEntry{Ease::InOutBounce, "easeInOutBounce", &run<E::bounceInOutEasing>},
    EaseEntry{Ease::InBack, "easeInBack", &run<E::backInEasing>},
    EaseEntry{Ease::OutBack, "easeOutBack", &run<E::backOutEasing>},
    EaseEntry{Ease::InOutBack, "easeInOutBack", &run<E::backInOutEasing>},
};

bool sameName(std::string_view a, std::string_view b) {
  // The size test must come first: std::equal reads as many characters from b as a has, so a
  // shorter b would be overrun.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // std::tolower is undefined for negative values other than EOF, which a plain char can
           // hold for non-ASCII bytes.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

EaseFn easeFunction(Ease ease) {
  for (const auto& e : kEases)
    if (e.ease == ease) return e.fn;
  // A value with no row, such as one cast from an integer, gets the linear curve, so the result is
  // never null.
  return kEases[0].fn;
}

// The whole name must match apart from case: "EASEOUTSINE" gives Ease::OutSine, while "outSine"
// gives nullopt.
std::optional<Ease> easeByName(std::string_view name) {
  for (const auto& e : kEases)
    if (sameName(e.name, name)) return e.ease;
  return std::nullopt;
}

}  // namespace engine
