/*
 * Stores each level's best remaining time and grades it in stars; record compares through
 * timeLeft, so a damaged stored value loses to any valid time.
 */
#include "game/state/BestTimes.h"

#include <array>
#include <cmath>

#include "engine/store/store.h"

namespace best_times {
namespace {

// Share of the time limit still left -> stars.
struct StarRule {
  float shareLeft;
  int stars;
};
// Highest share first, because stars returns the first match: 30 s left of 120 is 0.25, giving 2.
constexpr std::array<StarRule, 3> kStarRules{{{0.40f, 3}, {0.20f, 2}, {0.0f, 1}}};

}  // namespace

std::string key(int level) { return kKeyPrefix + std::to_string(level); }

float timeLeft(int level) {
  const float v = engine::PlayerPrefs::GetFloat(key(level));
  return std::isfinite(v) && v > 0 ? v : 0;  // a damaged value counts as no win
}

bool record(int level, float seconds) {
  if (!std::isfinite(seconds) || seconds <= 0 || seconds <= timeLeft(level)) return false;
  engine::PlayerPrefs::SetFloat(key(level), seconds);
  return true;
}

int stars(float left, float limit) {
  // Written as negated comparisons so that NaN is refused too.
  if (!(left > 0) || !(limit > 0)) return 0;
  const float share = left / limit;
  for (const StarRule& r : kStarRules)
    if (share >= r.shareLeft) return r.stars;
  return 1;
}

}  // namespace best_times
