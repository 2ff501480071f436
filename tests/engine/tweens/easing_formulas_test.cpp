// Every easing, looked up by the name scene files use, against its textbook
// formula at points through the curve: an Out swapped for an In, a wrong constant
// or a curve under the wrong name shows at once.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "engine/tweens/easing.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Four parabolas, one per bounce. As n equals d squared, each arc is (d * t - shift) squared plus
// lift, and neighbours meet at height 1. For t = 0.5 the second arc applies: (1.375 - 1.5) squared
// + 0.75 = 0.765625.
double outBounce(double t) {
  constexpr double n = 7.5625, d = 2.75;
  if (t < 1 / d) return n * t * t;
  auto at = [&](double shift, double lift) { return n * (t - shift / d) * (t - shift / d) + lift; };
  if (t < 2 / d) return at(1.5, 0.75);
  if (t < 2.5 / d) return at(2.25, 0.9375);
  return at(2.625, 0.984375);
}

constexpr double kBack = 1.70158;
// About 2.5949; used only by easeInOutBack.
constexpr double kBackInOut = kBack * 1.525;

struct Curve {
  const char* name;
  // A plain function pointer, so the lambdas in the table can't capture anything.
  double (*formula)(double);
};

// Rows may stand in any order, as both tests go by name. A new value of Ease needs a row here, or
// the count in the second test no longer matches.
const Curve kCurves[] = {
    {"linear", [](double t) { return t; }},
    {"easeInQuad", [](double t) { return t * t; }},
    {"easeOutQuad", [](double t) { return 1 - (1 - t) * (1 - t); }},
    {"easeInOutQuad", [](double t) { return t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2; }},
    {"easeInCubic", [](double t) { return t * t * t; }},
    {"easeOutCubic", [](double t) { return 1 - std::pow(1 - t, 3); }},
    {"easeInOutCubic", [](double t) { return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2; }},
    {"easeInSine", [](double t) { return 1 - std::cos(t * kPi / 2); }},
    {"easeOutSine", [](double t) { return std::sin(t * kPi / 2); }},
    {"easeInOutSine", [](double t) { return -(std::cos(kPi * t) - 1) / 2; }},
    {"easeInExpo", [](double t) { return std::pow(2, 10 * t - 10); }},
    {"easeOutExpo", [](double t) { return 1 - std::pow(2, -10 * t); }},
    {"easeInOutExpo",
     [](double t) { return t < 0.5 ? std::pow(2, 20 * t - 10) / 2 : (2 - std::pow(2, -20 * t + 10)) / 2; }},
    {"easeInElastic",
     [](double t) { return -std::pow(2, 10 * t - 10) * std::sin((10 * t - 10.75) * 2 * kPi / 3); }},
    {"easeOutElastic",
     [](double t) { return std::pow(2, -10 * t) * std::sin((10 * t - 0.75) * 2 * kPi / 3) + 1; }},
    {"easeInOutElastic",
     [](double t) {
       // 80 degrees in radians. At t = 0.5 the sine's argument is (10 - 11.125) * 80 = -90
       // degrees, so both halves give 0.5 and the curve joins without a jump.
       const double c = 2 * kPi / 4.5;
       return t < 0.5 ? -(std::pow(2, 20 * t - 10) * std::sin((20 * t - 11.125) * c)) / 2
                      : std::pow(2, -20 * t + 10) * std::sin((20 * t - 11.125) * c) / 2 + 1;
     }},
    {"easeInBounce", [](double t) { return 1 - outBounce(1 - t); }},
    {"easeOutBounce", [](double t) { return outBounce(t); }},
    {"easeInOutBounce",
     [](double t) { return t < 0.5 ? (1 - outBounce(1 - 2 * t)) / 2 : (1 + outBounce(2 * t - 1)) / 2; }},
    {"easeInBack", [](double t) { return (kBack + 1) * t * t * t - kBack * t * t; }},
    {"easeOutBack",
     [](double t) { return 1 + (kBack + 1) * std::pow(t - 1, 3) + kBack * std::pow(t - 1, 2); }},
    {"easeInOutBack",
     [](double t) {
       // Dips below zero early on: at t = 0.1 it is 0.04 * (3.5949 * 0.2 - 2.5949) / 2, about
       // -0.038. Both halves reach 0.5 in the middle.
       return t < 0.5 ? std::pow(2 * t, 2) * ((kBackInOut + 1) * 2 * t - kBackInOut) / 2
                      : (std::pow(2 * t - 2, 2) * ((kBackInOut + 1) * (2 * t - 2) + kBackInOut) + 2) / 2;
     }},
};

TEST(EasingFormulas, EveryNamedCurveFollowsItsFormulaAndRunsFromZeroToOne) {
  for (const Curve& c : kCurves) {
    SCOPED_TRACE(c.name);
    auto ease = engine::easeByName(c.name);
    // Stops the test here, since the next line dereferences the result.
    ASSERT_TRUE(ease.has_value());
    engine::EaseFn fn = engine::easeFunction(*ease);
    // Three points lie on each side of 0.5, so both branches of the InOut curves are compared.
    for (double t : {0.1, 0.3, 0.45, 0.55, 0.7, 0.9})
      EXPECT_NEAR(fn(static_cast<float>(t)), c.formula(t), 1e-4) << "at " << t;
    // The ends are looser than the points between because the exponential formulas don't quite
    // arrive: easeInExpo gives 2^-10, about 0.00098, at 0.
    EXPECT_NEAR(fn(0), 0, 1e-3);
    EXPECT_NEAR(fn(1), 1, 1e-3);
  }
}

TEST(EasingFormulas, EveryEaseHasANameInTheTable) {
  // The table above is complete: one entry per value of Ease, none twice.
  constexpr int kCount = static_cast<int>(engine::Ease::InOutBack) + 1;
  // The count relies on InOutBack being the last value of Ease and on the values running from 0
  // without gaps. With equal sizes and no value seen twice, every value must have a name.
  ASSERT_EQ(std::size(kCurves), static_cast<size_t>(kCount));
  std::vector<bool> seen(kCount);
  for (const Curve& c : kCurves) {
    auto ease = engine::easeByName(c.name);
    ASSERT_TRUE(ease) << c.name;
    EXPECT_FALSE(seen[static_cast<size_t>(*ease)]) << c.name << " named twice";
    // The ease's value is the index, so two names that lead to the same ease meet in one slot.
    seen[static_cast<size_t>(*ease)] = true;
  }
  EXPECT_EQ(engine::easeByName("EASEOUTSINE"), engine::Ease::OutSine) << "names are case-blind";
  // One letter short of a real name: a prefix must not be accepted as a match.
  EXPECT_FALSE(engine::easeByName("easeOutSin"));
}

}  // namespace
