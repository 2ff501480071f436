#pragma once

#include <cstdint>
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

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_arithmetic_v<T> || std::is_same_v<T, std::string>>> {
  static void read(const nlohmann::json& j, T& out, const FieldReadContext&) { out = j.get<T>(); }
  static nlohmann::json write(const T& v) { return v; }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_enum_v<T>>> {
  static void read(const nlohmann::json& j, T& out, const FieldReadContext&) {
    out = static_cast<T>(j.get<int>());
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
