#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/math/vec.h"
#include "engine/scenes/scene_assets.h"
#include "engine/scenes/scene_error.h"
#include "engine/scenes/scene_host.h"

namespace engine {

class GameObject;

// A scene file checked and ready to build.
struct SceneFile {
  struct Component {
    std::string type;
    nlohmann::json fields;  // every key but "type"
  };
  struct Object {
    std::string id, name, tag = "Untagged", parent;
    bool active = true;
    Vec3 position{}, rotation{}, scale{1, 1, 1};
    std::vector<Component> components;
  };
  std::string name;
  std::string path;  // for messages
  std::vector<Object> objects;
};

// Reads scene files and swaps them in. Everything that can be wrong with a file is
// found before the current scene is touched; errors name the file, the object and
// the field.
class SceneLoader {
 public:
  // Lists and objects nested deeper than this are refused: a scene needs a few levels,
  // and deeper JSON would exhaust the stack of whatever walks it.
  static constexpr size_t kMaxNesting = 32;
  // Far above the largest scene (34 KB); a larger file is refused naming the limit.
  static constexpr size_t kMaxFileBytes = size_t{16} << 20;

  explicit SceneLoader(SceneHost& host) : host_(host) {}

  // Reads "<sceneDir>/<sceneName>.json". Throws SceneError, also for a name that is
  // a path ("../x", "/abs", "a/b") and a file that is not a regular one.
  SceneFile parse(const std::string& sceneName) const;
  SceneFile parseText(const std::string& text, const std::string& path) const;
  // Builds the new scene's objects, then ends the old scene's (objects kept across
  // loads stay), then runs Awake on the new ones. Throws SceneError, leaving the
  // current scene as it was. The scene's assets come with it (see SceneAssets).
  void replaceScene(const SceneFile& file);

 private:
  // The roads of `sceneName`: those read last when they came from the same file and
  // it has not changed since, else read from the file (a refused file is said in
  // roadsProblem).
  SceneAssets loadAssets(const std::string& sceneName) const;

  SceneHost& host_;
};

}  // namespace engine
