#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/math/vec.h"
#include "engine/objects/object_ref.h"

namespace engine {

class GameObject;

// What a field reader needs from the scene being loaded: objects by their id.
class FieldReadContext {
 public:
  virtual ~FieldReadContext() = default;
  // Throws std::runtime_error naming the id when no object has it.
  virtual GameObject* objectById(const std::string& id) const = 0;
};

// Reading a field's value from scene JSON and writing it into a state dump.
// Specialise FieldCodec for new field types.
template <class T, class Enable = void>
struct FieldCodec;

// A number from scene JSON that the field's type holds exactly: out-of-range or
// fractional values are refused, never converted (that would be undefined or wrong).
template <class T>
T checkedNumber(const nlohmann::json& j) {
  if constexpr (std::is_same_v<T, bool>) {
    if (!j.is_boolean()) throw std::runtime_error("expected true or false");
    return j.get<bool>();
  } else {
    if (!j.is_number()) throw std::runtime_error("expected a number");
    if constexpr (std::is_floating_point_v<T>) {
      double d = j.get<double>();
      if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<T>::max()))
        throw std::runtime_error("the value must be finite and within range");
      return static_cast<T>(d);
    } else {
      using Limits = std::numeric_limits<T>;
      auto outOfRange = [&] {
        return std::runtime_error("expected a whole number from " + std::to_string(Limits::min()) +
                                  " to " + std::to_string(Limits::max()) + ", got " + j.dump());
      };
      if (j.is_number_unsigned()) {
        uint64_t u = j.get<uint64_t>();
        if (u > static_cast<uint64_t>(Limits::max())) throw outOfRange();
        return static_cast<T>(u);
      }
      if (j.is_number_integer()) {
        int64_t i = j.get<int64_t>();
        if (i < static_cast<int64_t>(Limits::min()) ||
            (i > 0 && static_cast<uint64_t>(i) > static_cast<uint64_t>(Limits::max())))
          throw outOfRange();
        return static_cast<T>(i);
      }
      double d = j.get<double>();
      if (!(d == std::floor(d)) || d < static_cast<double>(Limits::min()) ||
          d >= std::ldexp(1.0, Limits::digits))
        throw outOfRange();
      return static_cast<T>(d);
    }
  }
}

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_arithmetic_v<T>>> {
  static void read(const nlohmann::json& j, T& out, const FieldReadContext&) {
    out = checkedNumber<T>(j);
  }
  static nlohmann::json write(const T& v) { return v; }
};

template <>
struct FieldCodec<std::string> {
  static void read(const nlohmann::json& j, std::string& out, const FieldReadContext&) {
    if (!j.is_string()) throw std::runtime_error("expected a string");
    out = j.get<std::string>();
  }
  static nlohmann::json write(const std::string& v) { return v; }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_enum_v<T>>> {
  static void read(const nlohmann::json& j, T& out, const FieldReadContext&) {
    out = static_cast<T>(checkedNumber<int>(j));
  }
  static nlohmann::json write(const T& v) { return static_cast<int>(v); }
};

template <>
struct FieldCodec<Vec2> {
  static void read(const nlohmann::json& j, Vec2& out, const FieldReadContext&);
  static nlohmann::json write(const Vec2& v) { return {v.x, v.y}; }
};

template <>
struct FieldCodec<Vec3> {
  static void read(const nlohmann::json& j, Vec3& out, const FieldReadContext&);
  static nlohmann::json write(const Vec3& v) { return {v.x, v.y, v.z}; }
};

template <>
struct FieldCodec<Color> {
  static void read(const nlohmann::json& j, Color& out, const FieldReadContext&);
  static nlohmann::json write(const Color& c) { return {c.r, c.g, c.b, c.a}; }
};

// An object reference is the referenced object's id in a scene file and its path
// in a dump (null when unset or dead).
template <>
struct FieldCodec<ObjectRef> {
  static void read(const nlohmann::json& j, ObjectRef& out, const FieldReadContext& ctx);
  static nlohmann::json write(const ObjectRef& r);
};

// A component reference is written in a scene as the id of the object carrying it.
template <class T>
struct FieldCodec<ComponentRef<T>> {
  static void read(const nlohmann::json& j, ComponentRef<T>& out, const FieldReadContext& ctx);
  static nlohmann::json write(const ComponentRef<T>& r);
};

template <class T>
struct FieldCodec<std::vector<T>> {
  static void read(const nlohmann::json& j, std::vector<T>& out, const FieldReadContext& ctx) {
    if (!j.is_array()) throw std::runtime_error("expected a list");
    out.clear();
    out.resize(j.size());
    for (size_t i = 0; i < j.size(); ++i) FieldCodec<T>::read(j[i], out[i], ctx);
  }
  static nlohmann::json write(const std::vector<T>& v) {
    nlohmann::json a = nlohmann::json::array();
    for (const auto& e : v) a.push_back(FieldCodec<T>::write(e));
    return a;
  }
};

nlohmann::json objectPathOrNull(const GameObject* object);

}  // namespace engine
