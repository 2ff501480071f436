/*
 * Stores the registered component types and reads the vector, colour and object reference fields
 * of a scene. `types_` owns each TypeInfo and the two maps point into it; as each one is allocated
 * on its own, those pointers and the ones handed to callers hold while the vector grows. Lookups
 * give null for what is unknown, while bad scene values throw.
 */
#include "engine/registry/registry.h"

#include <stdexcept>

#include "engine/objects/game_object.h"

namespace engine {

const FieldInfo* TypeInfo::field(std::string_view n) const {
  // Searched in declaration order, so the first of two fields with one name is found.
  for (const auto& f : fields)
    if (f.name == n) return &f;
  return nullptr;
}

const std::function<void(Component&)>* TypeInfo::method(std::string_view n) const {
  auto it = methods.find(std::string(n));
  return it == methods.end() ? nullptr : &it->second;
}

void Registry::insert(std::unique_ptr<TypeInfo> info) {
  // Checked before anything is stored, so a refused type leaves the registry as it was.
  if (byName_.contains(info->name))
    throw std::logic_error("component type registered twice: " + info->name);
  // Both maps take the raw pointer before the move below empties `info`.
  byName_[info->name] = info.get();
  byType_[info->type] = info.get();
  types_.push_back(std::move(info));
}

const TypeInfo* Registry::find(std::string_view name) const {
  auto it = byName_.find(std::string(name));
  return it == byName_.end() ? nullptr : it->second;
}

const TypeInfo* Registry::find(std::type_index type) const {
  auto it = byType_.find(type);
  return it == byType_.end() ? nullptr : it->second;
}

// In order of registration, which the maps would not keep.
std::vector<const TypeInfo*> Registry::all() const {
  std::vector<const TypeInfo*> out;
  for (const auto& t : types_) out.push_back(t.get());
  return out;
}

namespace {
// Exactly `n` numbers or an exception: [1, 2, 3] is refused for a 2D vector. Callers assign only
// after this returns, so a refused value leaves their field unchanged.
std::vector<float> floats(const nlohmann::json& j, size_t n, const char* what) {
  if (!j.is_array() || j.size() != n)
    throw std::runtime_error(std::string("expected ") + what + " as [" +
                             (n == 2 ? "x, y" : n == 3 ? "x, y, z" : "r, g, b, a") + "]");
  std::vector<float> v;
  for (const auto& e : j) {
    if (!e.is_number()) throw std::runtime_error(std::string("expected numbers in ") + what);
    v.push_back(e.get<float>());
  }
  return v;
}
}  // namespace

void FieldCodec<Vec2>::read(const nlohmann::json& j, Vec2& out, const FieldReadContext&) {
  auto v = floats(j, 2, "a 2D vector");
  out = {v[0], v[1]};
}

void FieldCodec<Vec3>::read(const nlohmann::json& j, Vec3& out, const FieldReadContext&) {
  auto v = floats(j, 3, "a 3D vector");
  out = {v[0], v[1], v[2]};
}

void FieldCodec<Color>::read(const nlohmann::json& j, Color& out, const FieldReadContext&) {
  auto v = floats(j, 4, "a colour");
  out = {v[0], v[1], v[2], v[3]};
}

void FieldCodec<ObjectRef>::read(const nlohmann::json& j, ObjectRef& out,
                                 const FieldReadContext& ctx) {
  // Null clears the reference; an unknown id throws in objectById() before `out` is touched.
  if (j.is_null()) {
    out = ObjectRef();
    return;
  }
  if (!j.is_string()) throw std::runtime_error("expected an object id");
  out = ObjectRef(ctx.objectById(j.get<std::string>()));
}

nlohmann::json objectPathOrNull(const GameObject* object) {
  return object ? nlohmann::json(object->path()) : nlohmann::json(nullptr);
}

nlohmann::json FieldCodec<ObjectRef>::write(const ObjectRef& r) { return objectPathOrNull(r.get()); }

}  // namespace engine
