#pragma once

#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/registry/registry.h"

// Fields for tuning values read from scenes: a number, finite, within its bound;
// anything else is refused (the scene loader names file, object and field).
namespace engine {

enum class Bound { Positive, NonNegative, Any };

inline float checkedFloat(const nlohmann::json& j, Bound bound) {
  if (!j.is_number()) throw std::runtime_error("expected a number");
  float v = j.get<float>();
  if (!std::isfinite(v)) throw std::runtime_error("the value must be finite");
  if (bound == Bound::Positive && !(v > 0))
    throw std::runtime_error("must be greater than 0 (got " + std::to_string(v) + ")");
  if (bound == Bound::NonNegative && v < 0)
    throw std::runtime_error("must not be negative (got " + std::to_string(v) + ")");
  return v;
}

template <class T>
void floatField(TypeBuilder<T>& b, const char* name, float T::*member, Bound bound = Bound::Any) {
  b.field(
      name,
      [member, bound](T& c, const nlohmann::json& j, const FieldReadContext&) {
        c.*member = checkedFloat(j, bound);
      },
      [member](const T& c) { return nlohmann::json(c.*member); });
}

}  // namespace engine
