/*
 * Turns a running game into JSON. dumpState gathers the engine-wide values and the store, then
 * calls dumpObject for the one object asked for or for each the engine lists. dumpObject writes
 * the transform, a few values picked out of certain components, and then the described fields of
 * the components themselves.
 */
#include "app/session/dump.h"

#include "engine/core/engine.h"
#include "engine/packages/ui.h"
#include "engine/packages/vehicles.h"
#include "engine/physics/bodies.h"
#include "game/game.h"

namespace app {
namespace {
nlohmann::json vec(engine::Vec3 v) { return {v.x, v.y, v.z}; }
nlohmann::json color(engine::Color c) { return {c.r, c.g, c.b, c.a}; }
}  // namespace

nlohmann::json dumpObject(engine::GameObject& o) {
  const engine::Transform& t = o.transform();
  nlohmann::json j{{"name", o.name()},
                   {"path", o.path()},
                   {"tag", o.tag()},
                   {"active", o.activeSelf()},
                   {"activeInHierarchy", o.activeInHierarchy()},
                   {"position", vec(t.position())},
                   {"localPosition", vec(t.localPosition())},
                   {"rotation", vec(t.eulerAngles())},
                   {"scale", vec(t.localScale())}};
  // Both share the key "color", so a sprite's colour is written only when the object has no
  // UIImage.
  if (auto* image = o.tryGet<engine::UIImage>()) j["color"] = color(image->color);
  else if (auto* sprite = o.tryGet<engine::Sprite>()) j["color"] = color(sprite->color);
  if (auto* text = o.tryGet<engine::TextMesh>()) j["text"] = text->text;
  if (auto* button = o.tryGet<engine::Button>()) j["buttonEnabled"] = button->pressEnabled;
  if (auto* body = o.tryGet<engine::RigidBody>()) {
    j["kinematic"] = body->isKinematic();
    engine::Vec3 v = body->velocity();
    j["velocity"] = vec(v);
    // Metres a second to km/h: a velocity of (3, 0, 4) has length 5 and gives 18.
    j["speed"] = v.length() * 3.6f;
  }
  // Starts as an empty object, so an object without components gives {} and not null.
  nlohmann::json components = nlohmann::json::object();
  for (const auto& c : o.components()) {
    if (c->isRemoved()) continue;
    nlohmann::json fields = nlohmann::json::object();
    for (const auto& f : c->type().fields) fields[f.name] = f.write(*c);
    // Keyed by type name: of two components of one type, the later one's fields remain.
    components[c->type().name] = std::move(fields);
  }
  j["components"] = std::move(components);
  return j;
}

nlohmann::json dumpState(engine::Engine& e, engine::GameObject* only) {
  nlohmann::json prefs = nlohmann::json::object();
  // The value is a variant; the visitor stores whichever type it holds, so the JSON type follows
  // the entry's.
  for (const auto& entry : e.store().entries())
    std::visit([&](auto v) { prefs[entry.key] = v; }, entry.value);
  nlohmann::json objects = nlohmann::json::array();
  if (only) {
    objects.push_back(dumpObject(*only));
  } else {
    for (engine::GameObject* o : e.objects()) objects.push_back(dumpObject(*o));
  }
  return {{"scene", e.sceneName()},
          {"timeScale", e.time().timeScale()},
          {"audioPaused", e.platform().audioPaused()},
          {"game", game::dumpFlags()},
          {"prefs", std::move(prefs)},
          {"objects", std::move(objects)}};
}

}  // namespace app
