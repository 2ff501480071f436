#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace engine {

class Component;
class GameObject;
class Registry;
struct SceneAssets;
struct TypeInfo;

// What the scene loader asks of the world it builds scenes in. The engine implements
// it; the loader knows nothing else of the engine.
//   previous = beginSceneBuild();          objects created from now on: the new scene
//   createSceneObject(...), attachUnawoken(...) for every object and component
//   finishSceneBuild(previous, ...)        or abandonSceneBuild(previous, created)
class SceneHost {
 public:
  virtual const Registry& sceneRegistry() const = 0;
  virtual const std::filesystem::path& sceneFolder() const = 0;
  // The running scene's assets.
  virtual const SceneAssets& sceneAssets() const = 0;
  // The roads read last, whichever scene they came with: a later scene naming the
  // same unchanged file shares them (a level started again after the menus).
  virtual const SceneAssets& lastRoads() const = 0;
  // Returns the token of the scene the objects so far belong to.
  virtual int beginSceneBuild() = 0;
  virtual GameObject& createSceneObject(std::string name) = 0;
  // Adds a component without Awake: a scene awakes its objects once they all exist.
  virtual Component& attachUnawoken(GameObject& object, const TypeInfo& type) = 0;
  // Gives up the scene being built: `created` are taken out and the old scene stays.
  virtual void abandonSceneBuild(int previous, const std::vector<GameObject*>& created) = 0;
  // Ends the old scene (objects kept across loads stay), names the new one and takes
  // its assets, then runs Awake on the new objects' components and queues their Start.
  virtual void finishSceneBuild(int previous, std::string name,
                                const std::vector<GameObject*>& created, SceneAssets assets) = 0;

 protected:
  ~SceneHost() = default;
};

}  // namespace engine
