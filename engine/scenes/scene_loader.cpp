/*
 * Turns a scene's JSON text into a checked SceneFile, then builds that SceneFile into live objects
 * through the host. The parse functions touch nothing in the running world: they read the text,
 * check its nesting, keys, ids and type names, then walk parents and operations over the finished
 * list. The build starts with beginSceneBuild and must end in exactly one of abandonSceneBuild,
 * which is followed by a SceneError, or finishSceneBuild. In between it makes several passes over
 * the same list, because parents and field references may point to objects that come later in the
 * file. Roads and ground are gathered last and handed over with the objects.
 */
#include "engine/scenes/scene_loader.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <fstream>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "engine/files/read_file.h"
#include "engine/objects/game_object.h"
#include "engine/physics/bodies.h"
#include "engine/registry/registry.h"
#include "engine/roads/road_network.h"

namespace engine {
namespace {

// Joins the parts that are known: "s.json: object 'Door', field 'position': expected [x, y, z]",
// or just "s.json: expected ..." when object and field are empty. Callers use a value right after
// checking it with this, so it must not return.
[[noreturn]] void fail(const std::string& path, const std::string& object, const std::string& field,
                       const std::string& problem) {
  std::string m = path + ":";
  if (!object.empty()) m += " object '" + object + "',";
  if (!field.empty()) m += " field '" + field + "':";
  throw SceneError(m + " " + problem);
}

// The deepest nesting of lists and objects in JSON text, found without recursion, so
// a hostile file is refused before anything walks it recursively.
size_t nestingDepth(std::string_view text) {
  // One pass over the characters: an opener raises the depth and a closer lowers it, so [{"a":
  // [1]}] gives 3. The text need not be valid JSON, as this runs before the parser.
  size_t depth = 0, deepest = 0;
  // Brackets inside strings do not count. `escaped` skips the character after a backslash, so the
  // quote in "\"[" does not end the string early and the bracket stays uncounted.
  bool inString = false, escaped = false;
  for (char ch : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (ch == '\\') escaped = true;
      else if (ch == '"') inString = false;
    } else if (ch == '"') {
      inString = true;
    } else if (ch == '[' || ch == '{') {
      // The depth is raised before the comparison, so a single [] already counts as 1.
      deepest = std::max(deepest, ++depth);
    } else if ((ch == ']' || ch == '}') && depth > 0) {
      // Reached only at a depth above 0: a stray closer would otherwise wrap the unsigned count to
      // a huge value. Unbalanced text is left for the parser to refuse.
      --depth;
    }
  }
  return deepest;
}

// The JSON library's message without its "[json.exception.type_error.302] " tag.
std::string plainJsonError(const nlohmann::json::exception& e) {
  // A view into the exception's own text, so the result is copied into a string before returning.
  // Text that does not start with '[' or has no "] " is returned whole.
  std::string_view text = e.what();
  if (size_t end = text.find("] "); !text.empty() && text[0] == '[' && end != text.npos)
    text.remove_prefix(end + 2);
  return std::string(text);
}

// Reads exactly three numbers, integers included; anything else ends in a SceneError naming the
// field.
Vec3 vec3(const nlohmann::json& j, const std::string& path, const std::string& object,
          const char* field) {
  if (!j.is_array() || j.size() != 3 || !j[0].is_number() || !j[1].is_number() ||
      !j[2].is_number())
    fail(path, object, field, "expected [x, y, z]");
  double v[3];
  for (int i = 0; i < 3; ++i) {
    // Checked as a double before narrowing, since converting a double outside float's range is
    // undefined. 1e39 is a valid double but lies above float's maximum of about 3.4e38, so it is
    // refused here.
    v[i] = j[i].get<double>();
    if (!std::isfinite(v[i]) || std::fabs(v[i]) > std::numeric_limits<float>::max())
      fail(path, object, field, "values must be finite");
  }
  return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

// Returns a reference into `v` and not a copy, so it is good only while that JSON value lives; the
// callers here copy it at once.
const std::string& stringOf(const nlohmann::json& v, const std::string& path,
                            const std::string& object, const std::string& field) {
  if (!v.is_string()) fail(path, object, field, "expected a string");
  return v.get_ref<const std::string&>();
}

// Resolves the ids that field readers meet while replaceScene fills components in. It keeps a
// reference to the caller's map, so the map must outlive it.
class IdContext : public FieldReadContext {
 public:
  explicit IdContext(const std::unordered_map<std::string, GameObject*>& ids) : ids_(ids) {}
  GameObject* objectById(const std::string& id) const override {
    auto it = ids_.find(id);
    // The message leaves out file, object and field, because replaceScene catches it and puts them
    // in front.
    if (it == ids_.end()) throw std::runtime_error("no object with id '" + id + "'");
    return it->second;
  }

 private:
  const std::unordered_map<std::string, GameObject*>& ids_;
};

// Every {"target": id, "method": name} inside a component's fields names an operation
// (a button's onClick, a completion call) that must exist on a component of the
// target, so a misspelt name is found at load and not when it is called.
void checkOperations(const SceneFile& scene, const Registry& registry) {
  // Built before the walk, so an operation may target an object further down the file. Objects
  // without an id cannot be targets.
  std::unordered_map<std::string, const SceneFile::Object*> byId;
  for (const auto& o : scene.objects)
    if (!o.id.empty()) byId.emplace(o.id, &o);
  for (const auto& o : scene.objects)
    for (const auto& c : o.components)
      for (auto f = c.fields.begin(); f != c.fields.end(); ++f) {
        // An explicit stack replaces recursion. Array elements and object members are both pushed,
        // so an operation buried in nested lists is found as well.
        std::vector<const nlohmann::json*> stack{&f.value()};
        while (!stack.empty()) {
          // Refers to the JSON value and not to the stack's slot, so the pop and the pushes below
          // do not invalidate it.
          const nlohmann::json& j = *stack.back();
          stack.pop_back();
          if (j.is_array())
            for (const auto& e : j) stack.push_back(&e);
          if (!j.is_object()) continue;
          for (const auto& e : j) stack.push_back(&e);
          auto target = j.find("target"), method = j.find("method");
          // Only an object with both keys holding strings is taken for an operation; any other
          // shape is left to the field's reader.
          if (target == j.end() || method == j.end() || !target->is_string() ||
              !method->is_string())
            continue;
          auto t = byId.find(target->get<std::string>());
          if (t == byId.end()) continue;  // the field's own reader names the missing id
          const std::string& name = method->get_ref<const std::string&>();
          std::string offered;
          bool found = false;
          // One component offering the method is enough. The component types that have methods are
          // collected on the way, so the message can point to them, as in "Door, Lamp".
          for (const auto& tc : t->second->components) {
            const TypeInfo* type = registry.find(tc.type);
            if (type && type->method(name)) found = true;
            if (type && !type->methods.empty()) offered += (offered.empty() ? "" : ", ") + tc.type;
          }
          if (!found)
            fail(scene.path, o.name, f.key(),
                 "object '" + t->second->name + "' has no operation '" + name + "'" +
                     (offered.empty() ? " (none of its components has operations)"
                                      : " (see the operations of " + offered + ")"));
        }
      }
}

// A parent chain must end: a self-parent or a cycle is refused, naming its objects.
void checkParents(const SceneFile& scene) {
  // Walks upwards from each object and stops at one whose state is already known, so a shared
  // ancestor is followed once however many children it has.
  std::unordered_map<std::string, const SceneFile::Object*> byId;
  for (const auto& o : scene.objects)
    if (!o.id.empty()) byId.emplace(o.id, &o);
  // 0: not seen, 1: on the chain being walked, 2: known to end at a root.
  std::unordered_map<const SceneFile::Object*, int> state;
  for (const auto& start : scene.objects) {
    // Caught ahead of the general walk for a plainer message. An object without an id cannot
    // match, since its parent is not empty here.
    if (!start.parent.empty() && start.parent == start.id)
      fail(scene.path, start.name, "parent", "an object cannot be its own parent");
    std::vector<const SceneFile::Object*> chain;
    const SceneFile::Object* o = &start;
    // Ends at a root, at an object already known to end, or at one on this very chain, which means
    // a cycle. A first lookup in `state` inserts 0, "not seen".
    while (o && state[o] == 0) {
      state[o] = 1;
      chain.push_back(o);
      auto p = o->parent.empty() ? byId.end() : byId.find(o->parent);
      o = p == byId.end() ? nullptr : p->second;
    }
    if (o && state[o] == 1) {
      std::string cycle;
      // The chain may lead into the cycle from outside, so the message starts at the repeated
      // object. With S -> A -> B -> A the chain is S, A, B and the text reads 'A' -> 'B' -> 'A',
      // without S.
      auto first = std::find(chain.begin(), chain.end(), o);
      for (auto it = first; it != chain.end(); ++it) cycle += "'" + (*it)->name + "' -> ";
      fail(scene.path, o->name, "parent", "the parents form a cycle: " + cycle + "'" + o->name + "'");
    }
    for (const auto* c : chain) state[c] = 2;
  }
}

}  // namespace

// Refuses a bad name before any file is opened. The forbidden characters are given with an
// explicit length of 2, because the second is a NUL, which would end an ordinary string literal's
// text.
SceneFile SceneLoader::parse(const std::string& sceneName) const {
  // A scene is named, never reached by a path: it lives in the scene folder.
  if (sceneName.empty() || sceneName == "." || sceneName == ".." ||
      sceneName.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
    throw SceneError("'" + sceneName + "' is not a scene name: scenes are named (such as 2_GamePlay), " +
                     "never reached by a path, and live in " + host_.sceneFolder().string());
  std::filesystem::path file = host_.sceneFolder() / (sceneName + ".json");
  std::string text, error;
  // A missing file gets a message naming the scene and the folder; a refused one passes on the
  // reader's own explanation.
  switch (readRegularFile(file, kMaxFileBytes, text, error)) {
    case ReadStatus::Read:
      break;
    case ReadStatus::Missing:
      throw SceneError(file.string() + ": cannot read the scene file (no scene named '" + sceneName +
                       "' in " + host_.sceneFolder().string() + ")");
    case ReadStatus::Refused:
      throw SceneError(error);
  }
  return parseText(text, file.string());
}

// Throws a SceneError for the first problem found. The depth test must stay ahead of the parse: 32
// levels pass and 33 are refused.
SceneFile SceneLoader::parseText(const std::string& text, const std::string& path) const {
  if (size_t depth = nestingDepth(text); depth > kMaxNesting)
    fail(path, "", "", "nested " + std::to_string(depth) + " levels deep; a scene may nest at most " +
                           std::to_string(kMaxNesting));
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {  // also a number too large for a double
    fail(path, "", "", std::string("not valid JSON: ") + e.what());
  }
  SceneFile scene;
  scene.path = path;
  if (!j.is_object()) fail(path, "", "", "expected an object with \"name\" and \"objects\"");
  // Tested with contains() first, because [] on a JSON object that is not const would add the
  // missing key as null.
  if (!j.contains("name") || !j["name"].is_string()) fail(path, "", "name", "expected a string");
  scene.name = j["name"].get<std::string>();
  if (!j.contains("objects") || !j["objects"].is_array())
    fail(path, "", "objects", "expected a list of objects");

  // Whatever type check is missed below still becomes this file's own message.
  std::string object, field;
  // The checks inside throw SceneError, which is not a JSON exception, so their messages pass the
  // handler below unchanged. `object` and `field` live outside the try so that the handler can
  // still say where the reading stood.
  try {
    std::unordered_set<std::string> ids;
    size_t index = 0;
    for (const auto& jo : j["objects"]) {
      ++index;
      SceneFile::Object o;
      // The best label known so far: "#3" for the third object, then its id if that is a string,
      // then its name.
      object = "#" + std::to_string(index);
      field.clear();
      if (!jo.is_object()) fail(path, object, "objects", "each object must be a JSON object");
      if (auto id = jo.find("id"); id != jo.end() && id->is_string()) object = id->get<std::string>();
      field = "name";
      // Read ahead of the key loop, because the messages there use o.name and the JSON library
      // hands keys over in sorted order, "active" before "name".
      if (!jo.contains("name")) fail(path, object, "name", "expected a string");
      o.name = stringOf(jo["name"], path, object, "name");
      object = o.name;
      for (auto it = jo.begin(); it != jo.end(); ++it) {
        const std::string& key = it.key();
        const auto& v = it.value();
        field = key;
        if (key == "name") continue;
        if (key == "id" || key == "tag" || key == "parent") {
          (key == "id" ? o.id : key == "tag" ? o.tag : o.parent) = stringOf(v, path, o.name, key);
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
            // A copy of the whole component, from which "type" is then removed; otherwise the
            // check below would refuse "type" as an unknown field.
            SceneFile::Component c{jc["type"].get<std::string>(), jc};
            c.fields.erase("type");
            const TypeInfo* type = host_.sceneRegistry().find(c.type);
            if (!type) fail(path, o.name, "components", "unknown component type '" + c.type + "'");
            // Only the field names are checked here. Their values are read in replaceScene, once
            // there is a component to read them into.
            for (auto f = c.fields.begin(); f != c.fields.end(); ++f)
              if (!type->field(f.key())) fail(path, o.name, f.key(), "not a field of " + c.type);
            o.components.push_back(std::move(c));
          }
        } else if (key == "comment") {
          // notes for whoever edits the scene
        } else {
          fail(path, o.name, key, "unknown key");
        }
      }
      // An absent or empty id is exempt, so many objects may go without one. Both lookups by id
      // that follow rely on ids being unique.
      if (!o.id.empty() && !ids.insert(o.id).second)
        fail(path, o.name, "id", "the id '" + o.id + "' is used twice");
      scene.objects.push_back(std::move(o));
    }
    // Done after the whole list is read, so a child may stand before its parent in the file.
    for (const auto& o : scene.objects)
      if (!o.parent.empty() && !ids.contains(o.parent))
        fail(path, o.name, "parent", "no object with id '" + o.parent + "'");
  } catch (const nlohmann::json::exception& e) {
    fail(path, object, field, "unexpected JSON: " + plainJsonError(e));
  }
  checkParents(scene);
  checkOperations(scene, host_.sceneRegistry());
  return scene;
}

// Does not fail the scene over its roads: a missing file gives empty assets, and an unusable one
// fills roadsProblem.
SceneAssets SceneLoader::loadAssets(const std::string& sceneName) const {
  SceneAssets assets;
  const std::filesystem::path file = RoadNetwork::fileFor(host_.sceneFolder(), sceneName);
  std::error_code ec;
  // Time and size are taken before the contents are read, so if the file changes during the read
  // and its time or size shows it, the next comparison fails and the file is read again.
  const auto written = std::filesystem::last_write_time(file, ec);
  if (ec) return assets;  // no roads beside this scene
  uintmax_t bytes = std::filesystem::file_size(file, ec);
  if (ec) bytes = 0;  // not a regular file: the roads loader says so
  const SceneAssets& known = host_.lastRoads();
  // Path, time and size must all match. Sharing the pointer then avoids a second read and a second
  // copy in memory.
  if (known.roads && known.roadsFile == file && known.roadsWritten == written &&
      known.roadsBytes == bytes) {
    assets.roads = known.roads;
  } else {
    std::string error;
    if (auto loaded = RoadNetwork::load(file, error))
      assets.roads = std::make_shared<const RoadNetwork>(std::move(*loaded));
    else
      assets.roadsProblem = "roads of '" + sceneName + "' not used: " + error;
  }
  // The stamps are kept only with usable roads, so a refused file is tried again on the next load.
  if (assets.roads) {
    assets.roadsFile = file;
    assets.roadsWritten = written;
    assets.roadsBytes = bytes;
  }
  return assets;
}

// Throughout, created[i] is the object made from file.objects[i]; the later passes pair them by
// index.
void SceneLoader::replaceScene(const SceneFile& file) {
  SceneHost& e = host_;
  const int previous = e.beginSceneBuild();

  std::vector<GameObject*> created;
  std::unordered_map<std::string, GameObject*> byId;
  // Undoes the build and throws. The code after each call uses the pointer that was just found
  // missing, so this must not return.
  auto abandon = [&](const std::string& message) {
    e.abandonSceneBuild(previous, created);
    throw SceneError(message);
  };

  // Every object is created before any parent is looked up, so the order of the file does not
  // matter.
  for (const auto& so : file.objects) {
    GameObject& o = e.createSceneObject(so.name);
    o.setTag(so.tag);
    created.push_back(&o);
    if (!so.id.empty()) byId[so.id] = &o;
  }
  for (size_t i = 0; i < file.objects.size(); ++i) {
    const auto& so = file.objects[i];
    GameObject& o = *created[i];
    if (!so.parent.empty()) {
      auto parent = byId.find(so.parent);
      if (parent == byId.end())  // parse() refuses this; a hand-made SceneFile may not
        abandon(file.path + ": object '" + so.name + "', field 'parent': no object with id '" +
                so.parent + "'");
      o.setParent(parent->second, false);
    }
    // The local transform is set after the parent, so the file's values are what remains whatever
    // setParent does to it.
    o.transform().setLocalPosition(so.position);
    o.transform().setLocalEulerAngles(so.rotation);
    o.transform().setLocalScale(so.scale);
    for (const auto& sc : so.components) {
      const TypeInfo* type = e.sceneRegistry().find(sc.type);
      if (!type)
        abandon(file.path + ": object '" + so.name + "', field 'components': unknown component type '" +
                sc.type + "'");
      // Components are attached in file order, and the next pass finds them again by position as
      // components()[k].
      e.attachUnawoken(o, *type);
    }
  }
  // Fields are read only once all objects and their components exist, so a reference may name any
  // object in the scene, including a later one.
  IdContext ids(byId);
  for (size_t i = 0; i < file.objects.size(); ++i) {
    const auto& so = file.objects[i];
    GameObject& o = *created[i];
    for (size_t k = 0; k < so.components.size(); ++k) {
      Component& c = *o.components()[k];
      for (auto f = so.components[k].fields.begin(); f != so.components[k].fields.end(); ++f) {
        const FieldInfo* field = c.type().field(f.key());
        if (!field)
          abandon(file.path + ": object '" + so.name + "', field '" + f.key() + "': not a field of " +
                  c.type().name);
        // The JSON handler must come first: its exception also derives from std::exception, and
        // the general handler would leave the library's tag in the message.
        try {
          field->read(c, f.value(), ids);
        } catch (const nlohmann::json::exception& ex) {
          abandon(file.path + ": object '" + so.name + "', field '" + f.key() +
                  "': unexpected JSON: " + plainJsonError(ex));
        } catch (const std::exception& ex) {
          abandon(file.path + ": object '" + so.name + "', field '" + f.key() + "': " + ex.what());
        }
      }
    }
  }
  // Activation last, so inactive parents hide their children from the start.
  for (size_t i = 0; i < file.objects.size(); ++i)
    if (!file.objects[i].active) created[i]->SetActive(false);

  // Looked up by the "name" inside the scene's JSON, not by the file name that was given to
  // parse().
  SceneAssets assets = loadAssets(file.name);
  // The first Terrain in file order wins, and the heightfield comes from that same one, so the two
  // belong together.
  for (GameObject* o : created)
    if (Terrain* ground = o->tryGet<Terrain>(); ground && !assets.ground) {
      assets.ground = ground;
      assets.heightfield = ground->sharedField();
    }
  e.finishSceneBuild(previous, file.name, created, std::move(assets));
}

}  // namespace engine
