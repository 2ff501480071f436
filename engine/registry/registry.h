#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/objects/component.h"
#include "engine/objects/game_object.h"
#include "engine/registry/field_codec.h"

namespace engine {

struct FieldInfo {
  std::string name;
  std::function<void(Component&, const nlohmann::json&, const FieldReadContext&)> read;
  std::function<nlohmann::json(const Component&)> write;
};

struct TypeInfo {
  std::string name;
  std::type_index type = typeid(void);
  std::function<std::unique_ptr<Component>()> create;
  std::vector<FieldInfo> fields;  // declaration order
  std::unordered_map<std::string, std::function<void(Component&)>> methods;
  bool hasUpdate = false;  // overrides Update: joins the per-frame list
  // Runs at step 7 of every frame, after everything moved (a following camera).
  std::function<void(Component&, float dt)> follow;

  const FieldInfo* field(std::string_view n) const;
  const std::function<void(Component&)>* method(std::string_view n) const;
};

// Registers one component type: its type name, its fields and its public
// operations without arguments.
//
//   registry.add<GamePlayScript>()
//       .field("Count", &GamePlayScript::Count)
//       .method("btnPause", &GamePlayScript::btnPause);
template <class T>
class TypeBuilder {
 public:
  explicit TypeBuilder(TypeInfo& info) : info_(&info) {}

  template <class F>
  TypeBuilder& field(std::string name, F T::*member) {
    info_->fields.push_back(FieldInfo{
        std::move(name),
        [member](Component& c, const nlohmann::json& j, const FieldReadContext& ctx) {
          FieldCodec<F>::read(j, static_cast<T&>(c).*member, ctx);
        },
        [member](const Component& c) {
          return FieldCodec<F>::write(static_cast<const T&>(c).*member);
        }});
    return *this;
  }

  // A field with custom reading and writing (derived values, private state).
  TypeBuilder& field(std::string name,
                     std::function<void(T&, const nlohmann::json&, const FieldReadContext&)> read,
                     std::function<nlohmann::json(const T&)> write) {
    info_->fields.push_back(FieldInfo{
        std::move(name),
        [read](Component& c, const nlohmann::json& j, const FieldReadContext& ctx) {
          if (read) read(static_cast<T&>(c), j, ctx);
        },
        [write](const Component& c) { return write(static_cast<const T&>(c)); }});
    return *this;
  }

  // The type's step-7 operation: `fn(gameDelta)` once a frame while active.
  TypeBuilder& follows(void (T::*fn)(float)) {
    info_->follow = [fn](Component& c, float dt) { (static_cast<T&>(c).*fn)(dt); };
    return *this;
  }
  TypeBuilder& method(std::string name, void (T::*fn)()) {
    info_->methods.emplace(std::move(name), [fn](Component& c) { (static_cast<T&>(c).*fn)(); });
    return *this;
  }
  // An operation that starts a routine: calling it by name starts it on the component.
  TypeBuilder& routine(std::string name, Routine (T::*fn)()) {
    info_->methods.emplace(std::move(name), [fn](Component& c) {
      c.StartCoroutine((static_cast<T&>(c).*fn)());
    });
    return *this;
  }

 private:
  TypeInfo* info_;
};

class Registry {
 public:
  template <class T>
  TypeBuilder<T> add() {
    static_assert(std::is_base_of_v<Component, T>);
    auto info = std::make_unique<TypeInfo>();
    info->name = T::kTypeName;
    info->type = typeid(T);
    info->create = [] { return std::unique_ptr<Component>(new T()); };
    // A type that does not override Update has &T::Update of the base's type.
    info->hasUpdate = !std::is_same_v<decltype(&T::Update), void (Component::*)()>;
    TypeInfo& ref = *info;
    insert(std::move(info));
    return TypeBuilder<T>(ref);
  }

  const TypeInfo* find(std::string_view name) const;
  const TypeInfo* find(std::type_index type) const;
  template <class T>
  const TypeInfo& of() const {
    if (const TypeInfo* t = find(std::type_index(typeid(T)))) return *t;
    throw std::logic_error(std::string("component type not registered: ") + T::kTypeName);
  }
  std::vector<const TypeInfo*> all() const;

 private:
  void insert(std::unique_ptr<TypeInfo> info);
  std::vector<std::unique_ptr<TypeInfo>> types_;
  std::unordered_map<std::string, TypeInfo*> byName_;
  std::unordered_map<std::type_index, TypeInfo*> byType_;
};

template <class T>
void FieldCodec<ComponentRef<T>>::read(const nlohmann::json& j, ComponentRef<T>& out,
                                       const FieldReadContext& ctx) {
  if (j.is_null()) {
    out = ComponentRef<T>();
    return;
  }
  if (!j.is_string()) throw std::runtime_error("expected an object id");
  GameObject* o = ctx.objectById(j.get<std::string>());
  T* c = o->tryGet<T>();
  if (!c)
    throw std::runtime_error("object '" + o->name() + "' has no " + T::kTypeName + " component");
  out = ComponentRef<T>(c);
}

template <class T>
nlohmann::json FieldCodec<ComponentRef<T>>::write(const ComponentRef<T>& r) {
  T* c = r.get();
  return objectPathOrNull(c ? &c->gameObject() : nullptr);
}

}  // namespace engine
