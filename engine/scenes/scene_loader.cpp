#include "engine/scenes/scene_loader.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/engine.h"

namespace engine {
namespace {

[[noreturn]] void fail(const std::string& path, const std::string& object, const std::string& field,
                       const std::string& problem) {
  std::string m = path + ":";
  if (!object.empty()) m += " object '" + object + "',";
  if (!field.empty()) m += " field '" + field + "':";
  throw SceneError(m + " " + problem);
}

Vec3 vec3(const nlohmann::json& j, const std::string& path, const std::string& object,
          const char* field) {
  if (!j.is_array() || j.size() != 3 || !j[0].is_number() || !j[1].is_number() ||
      !j[2].is_number())
    fail(path, object, field, "expected [x, y, z]");
  Vec3 v{j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
  if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
    fail(path, object, field, "values must be finite");
  return v;
}

class IdContext : public FieldReadContext {
 public:
  explicit IdContext(const std::unordered_map<std::string, GameObject*>& ids) : ids_(ids) {}
  GameObject* objectById(const std::string& id) const override {
    auto it = ids_.find(id);
    if (it == ids_.end()) throw std::runtime_error("no object with id '" + id + "'");
    return it->second;
  }

 private:
  const std::unordered_map<std::string, GameObject*>& ids_;
};

}  // namespace

SceneFile SceneLoader::parse(const std::string& sceneName) const {
  std::filesystem::path file = engine_.sceneDir() / (sceneName + ".json");
  std::ifstream in(file);
  if (!in) throw SceneError(file.string() + ": cannot read the scene file (no scene named '" +
                            sceneName + "' in " + engine_.sceneDir().string() + ")");
  std::stringstream text;
  text << in.rdbuf();
  return parseText(text.str(), file.string());
}

SceneFile SceneLoader::parseText(const std::string& text, const std::string& path) const {
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {  // also a number too large for a double
    fail(path, "", "", std::string("not valid JSON: ") + e.what());
  }
  SceneFile scene;
  scene.path = path;
  if (!j.is_object()) fail(path, "", "", "expected an object with \"name\" and \"objects\"");
  if (!j.contains("name") || !j["name"].is_string()) fail(path, "", "name", "expected a string");
  scene.name = j["name"].get<std::string>();
  if (!j.contains("objects") || !j["objects"].is_array())
    fail(path, "", "objects", "expected a list of objects");

  std::unordered_set<std::string> ids;
  for (const auto& jo : j["objects"]) {
    SceneFile::Object o;
    if (!jo.is_object()) fail(path, "", "objects", "each object must be a JSON object");
    if (!jo.contains("name") || !jo["name"].is_string())
      fail(path, jo.value("id", std::string("?")), "name", "expected a string");
    o.name = jo["name"].get<std::string>();
    for (auto it = jo.begin(); it != jo.end(); ++it) {
      const std::string& key = it.key();
      const auto& v = it.value();
      if (key == "name") continue;
      if (key == "id" || key == "tag" || key == "parent") {
        if (!v.is_string()) fail(path, o.name, key, "expected a string");
        (key == "id" ? o.id : key == "tag" ? o.tag : o.parent) = v.get<std::string>();
      } else if (key == "active") {
        if (!v.is_boolean()) fail(path, o.name, key, "expected true or false");
        o.active = v.get<bool>();
      } else if (key == "position") {
        o.position = vec3(v, path, o.name, "position");
      } else if (key == "rotation") {
        o.rotation = vec3(v, path, o.name, "rotation");
      } else if (key == "scale") {
        o.scale = vec3(v, path, o.name, "scale");
      } else if (key == "components") {
        if (!v.is_array()) fail(path, o.name, key, "expected a list of components");
        for (const auto& jc : v) {
          if (!jc.is_object() || !jc.contains("type") || !jc["type"].is_string())
            fail(path, o.name, "components", "each component needs a \"type\"");
          SceneFile::Component c{jc["type"].get<std::string>(), jc};
          c.fields.erase("type");
          const TypeInfo* type = engine_.registry().find(c.type);
          if (!type) fail(path, o.name, "components", "unknown component type '" + c.type + "'");
          for (auto f = c.fields.begin(); f != c.fields.end(); ++f)
            if (!type->field(f.key()))
              fail(path, o.name, f.key(), "not a field of " + c.type);
          o.components.push_back(std::move(c));
        }
      } else if (key == "comment") {
        // notes for whoever edits the scene
      } else {
        fail(path, o.name, key, "unknown key");
      }
    }
    if (!o.id.empty() && !ids.insert(o.id).second)
      fail(path, o.name, "id", "the id '" + o.id + "' is used twice");
    scene.objects.push_back(std::move(o));
  }
  for (const auto& o : scene.objects)
    if (!o.parent.empty() && !ids.contains(o.parent))
      fail(path, o.name, "parent", "no object with id '" + o.parent + "'");
  return scene;
}

void SceneLoader::replaceScene(const SceneFile& file) {
  Engine& e = engine_;
  int oldHandle = e.sceneHandle_;
  int newHandle = e.nextSceneHandle_++;
  e.sceneHandle_ = newHandle;

  std::vector<GameObject*> created;
  std::unordered_map<std::string, GameObject*> byId;
  auto abandon = [&](const std::string& message) {
    for (GameObject* o : created) e.destroyImmediate(*o);
    e.sceneHandle_ = oldHandle;
    throw SceneError(message);
  };

  for (const auto& so : file.objects) {
    GameObject& o = e.createObject(so.name);
    o.setTag(so.tag);
    created.push_back(&o);
    if (!so.id.empty()) byId[so.id] = &o;
  }
  for (size_t i = 0; i < file.objects.size(); ++i) {
    const auto& so = file.objects[i];
    GameObject& o = *created[i];
    if (!so.parent.empty()) o.setParent(byId.at(so.parent), false);
    o.transform().setLocalPosition(so.position);
    o.transform().setLocalEulerAngles(so.rotation);
    o.transform().setLocalScale(so.scale);
    for (const auto& sc : so.components) e.attach(o, *e.registry().find(sc.type));
  }
  IdContext ids(byId);
  for (size_t i = 0; i < file.objects.size(); ++i) {
    const auto& so = file.objects[i];
    GameObject& o = *created[i];
    for (size_t k = 0; k < so.components.size(); ++k) {
      Component& c = *o.components()[k];
      for (auto f = so.components[k].fields.begin(); f != so.components[k].fields.end(); ++f) {
        try {
          c.type().field(f.key())->read(c, f.value(), ids);
        } catch (const std::exception& ex) {
          abandon(file.path + ": object '" + so.name + "', field '" + f.key() + "': " + ex.what());
        }
      }
    }
  }
  // Activation last, so inactive parents hide their children from the start.
  for (size_t i = 0; i < file.objects.size(); ++i)
    if (!file.objects[i].active) created[i]->SetActive(false);

  for (GameObject* o : e.objects())
    if (o->sceneHandle_ == oldHandle && o->sceneHandle_ != 0 && o->parent() == nullptr)
      e.destroyImmediate(*o);
  e.sceneName_ = file.name;
  for (GameObject* o : created)
    for (size_t k = 0; k < o->components().size(); ++k) {
      if (!o->isAlive()) break;
      Component& c = *o->components()[k];
      if (c.isRemoved()) continue;
      e.awake(c);
    }
  for (GameObject* o : created)
    if (o->isAlive() && o->activeInHierarchy())
      for (const auto& c : o->components()) e.queueStart(*c);
}

}  // namespace engine
